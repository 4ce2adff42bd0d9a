// The host's global-service function and the services fetched through it:
// the three that the handler activation fetches for the shader, and the
// parameter library's two sets, fetched by name on first use. The handler
// activation writes the global-service function and the activation services;
// everything below the plug-in reads them from here. All are relaxed atomics,
// written on the host's thread and read by render threads.
#ifndef ONDLE_PARAMLIB_HOST_SERVICES_H
#define ONDLE_PARAMLIB_HOST_SERVICES_H

#include <atomic>

#include "host/services.h"

namespace ondle {

// The host's global-service function, stored by every handler activation.
extern std::atomic<GlobalFunc *> hostGlobal;

// Asks the stored global-service function for a service (transient use);
// null before the first activation or when the host lacks the service.
inline void *requestService(const char *name) {
    GlobalFunc *global = hostGlobal.load(std::memory_order_relaxed);
    return global ? global(name, GFUSE_TRANSIENT) : nullptr;
}

// The three services fetched by the handler activation; each may be null.
struct ActivationServices {
    std::atomic<const LWItemInfo *> itemInfo{nullptr};
    std::atomic<const LWObjectInfo *> objectInfo{nullptr};
    std::atomic<const LWSurfaceFuncs *> surfaceFuncs{nullptr};
};
extern ActivationServices activationServices;

// Ten services shared by the image blocks, the channel-group and bounding-box
// operations, the texture sample point and the gradient inputs. Null at load,
// never released.
struct HostServices {
    std::atomic<const LWItemInfo *> itemInfo{nullptr};
    std::atomic<const LWLightInfo *> lightInfo{nullptr};
    std::atomic<const LWObjectInfo *> objectInfo{nullptr}; // "LW Object Info 4"
    std::atomic<const LWTextureFuncs *> textureFuncs{nullptr};
    std::atomic<const LWImageList *> imageList{nullptr};
    std::atomic<const LWVParmFuncs *> vparmFuncs{nullptr};
    std::atomic<const LWEnvelopeFuncs *> envelopeFuncs{nullptr};
    std::atomic<const LWSurfaceFuncs *> surfaceFuncs{nullptr};
    std::atomic<const LWChannelInfo *> channelInfo{nullptr};
    std::atomic<const LWSceneObjects *> sceneObjects{nullptr};
};

// The four services of the textured parameter.
struct ParamServices {
    std::atomic<const LWVParmFuncs *> vparmFuncs{nullptr};
    std::atomic<const LWEnvelopeFuncs *> envelopeFuncs{nullptr};
    std::atomic<const LWTextureFuncs *> textureFuncs{nullptr};
    std::atomic<const LWChannelInfo *> channelInfo{nullptr};
};

extern HostServices hostServices;
extern ParamServices paramServices;

// Requests the ten services once; again at every call only while the host
// answered none of them.
void acquireHostServices();
// Requests the four services unless the variant-parameter, envelope or
// texture member is already set.
void acquireParamServices();

// Puts this file's process-wide state back as a freshly loaded module has it,
// with global as the stored global-service function: for a process that
// starts over without being reloaded (the tests). Not safe while any other
// thread uses the services.
void resetHostServiceState(GlobalFunc *global) noexcept;

// Relaxed reads of the members, for brevity at the call sites.
template <class T> inline const T *get(const std::atomic<const T *> &member) {
    return member.load(std::memory_order_relaxed);
}

} // namespace ondle

#endif
