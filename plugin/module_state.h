// Process-wide state of the loaded module that the host's callbacks share.
//
// The pointers and the render time are written by activations, instance
// creation and newTime on the host's thread and read by render threads; they
// are relaxed atomics so that the code has no data race while it behaves
// exactly as written.
#ifndef ONDLE_PLUGIN_MODULE_STATE_H
#define ONDLE_PLUGIN_MODULE_STATE_H

#include <atomic>
#include <mutex>

#include "host/services.h"
#include "plugin/shade_mutex.h"

namespace ondle {

// Serialises every use of the mesh adjacency caches.
extern ShadeMutex ShadeLock;

// The host's global-service function, stored by every handler activation.
extern std::atomic<GlobalFunc *> hostGlobal;

// The three services fetched by the handler activation; each may be null.
struct ActivationServices {
    std::atomic<const LWItemInfo *> itemInfo{nullptr};
    std::atomic<const LWObjectInfo *> objectInfo{nullptr};
    std::atomic<const LWSurfaceFuncs *> surfaceFuncs{nullptr};
};
extern ActivationServices activationServices;

// The time most recently passed to newTime by any instance; 0 before the first.
extern std::atomic<double> renderTime;

inline void *requestService(const char *name) {
    GlobalFunc *global = hostGlobal.load(std::memory_order_relaxed);
    return global ? global(name, GFUSE_TRANSIENT) : nullptr;
}

} // namespace ondle

#endif
