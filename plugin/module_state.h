// Process-wide state of the shader that the host's callbacks share. (The
// global-service function and the activation services live with the other
// host services, in paramlib/host_services.h.)
//
// The render time is written by newTime on the host's thread and read by
// render threads; it is a relaxed atomic so that the code has no data race
// while it behaves exactly as written.
#ifndef ONDLE_PLUGIN_MODULE_STATE_H
#define ONDLE_PLUGIN_MODULE_STATE_H

#include <atomic>
#include <mutex>

#include "host/services.h"
#include "plugin/shade_mutex.h"

namespace ondle {

// Serialises every use of the mesh adjacency caches.
extern ShadeMutex ShadeLock;

// The time most recently passed to newTime by any instance; 0 before the first.
extern std::atomic<double> renderTime;

} // namespace ondle

#endif
