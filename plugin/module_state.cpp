#include "plugin/module_state.h"

namespace ondle {

ShadeMutex ShadeLock;
std::atomic<GlobalFunc *> hostGlobal{nullptr};
ActivationServices activationServices;
std::atomic<double> renderTime{0.0};

} // namespace ondle
