#include "plugin/module_state.h"

namespace ondle {

std::mutex ShadeLock;
std::atomic<GlobalFunc *> hostGlobal{nullptr};
ActivationServices activationServices;
std::atomic<double> renderTime{0.0};

} // namespace ondle
