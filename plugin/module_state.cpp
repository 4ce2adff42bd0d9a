/*
 * Defines the lock and render time that the callbacks share.
 */
#include "plugin/module_state.h"

namespace ondle {

ShadeMutex ShadeLock;
std::atomic<double> renderTime{0.0};

} // namespace ondle
