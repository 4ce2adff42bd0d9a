#include "paramlib/host_services.h"

#include <cstddef>

namespace ondle {

std::atomic<GlobalFunc *> hostGlobal{nullptr};
ActivationServices activationServices;
HostServices hostServices;
ParamServices paramServices;

namespace {

template <class T> void fetch(std::atomic<const T *> &member, const char *name) {
    member.store(static_cast<const T *>(requestService(name)), std::memory_order_relaxed);
}

bool anyHostService() {
    const HostServices &s = hostServices;
    return get(s.itemInfo) || get(s.lightInfo) || get(s.objectInfo) || get(s.textureFuncs) ||
           get(s.imageList) || get(s.vparmFuncs) || get(s.envelopeFuncs) || get(s.surfaceFuncs) ||
           get(s.channelInfo) || get(s.sceneObjects);
}

} // namespace

void acquireHostServices() {
    if (anyHostService())
        return;
    HostServices &s = hostServices;
    fetch(s.itemInfo, LWITEMINFO_GLOBAL);
    fetch(s.lightInfo, LWLIGHTINFO_GLOBAL);
    fetch(s.objectInfo, LWOBJECTINFO_GLOBAL4);
    fetch(s.textureFuncs, LWTEXTUREFUNCS_GLOBAL);
    fetch(s.imageList, LWIMAGELIST_GLOBAL);
    fetch(s.vparmFuncs, LWVPARMFUNCS_GLOBAL);
    fetch(s.envelopeFuncs, LWENVELOPEFUNCS_GLOBAL);
    fetch(s.surfaceFuncs, LWSURFACEFUNCS_GLOBAL);
    fetch(s.channelInfo, LWCHANNELINFO_GLOBAL);
    fetch(s.sceneObjects, LWSCENEOBJECTS_GLOBAL);
}

void resetHostServiceState(GlobalFunc *global) noexcept {
    // A service added to one of the sets and not cleared below fails here.
    constexpr std::size_t kSlot = sizeof(std::atomic<const void *>);
    static_assert(sizeof(ActivationServices) == 3 * kSlot, "clear every activation service");
    static_assert(sizeof(HostServices) == 10 * kSlot, "clear every host service");
    static_assert(sizeof(ParamServices) == 4 * kSlot, "clear every parameter service");

    ActivationServices &a = activationServices;
    a.itemInfo.store(nullptr);
    a.objectInfo.store(nullptr);
    a.surfaceFuncs.store(nullptr);
    HostServices &h = hostServices;
    h.itemInfo.store(nullptr);
    h.lightInfo.store(nullptr);
    h.objectInfo.store(nullptr);
    h.textureFuncs.store(nullptr);
    h.imageList.store(nullptr);
    h.vparmFuncs.store(nullptr);
    h.envelopeFuncs.store(nullptr);
    h.surfaceFuncs.store(nullptr);
    h.channelInfo.store(nullptr);
    h.sceneObjects.store(nullptr);
    ParamServices &p = paramServices;
    p.vparmFuncs.store(nullptr);
    p.envelopeFuncs.store(nullptr);
    p.textureFuncs.store(nullptr);
    p.channelInfo.store(nullptr);
    hostGlobal.store(global);
}

void acquireParamServices() {
    ParamServices &s = paramServices;
    // The channel information is deliberately not part of the test.
    if (get(s.vparmFuncs) || get(s.envelopeFuncs) || get(s.textureFuncs))
        return;
    fetch(s.vparmFuncs, LWVPARMFUNCS_GLOBAL);
    fetch(s.envelopeFuncs, LWENVELOPEFUNCS_GLOBAL);
    fetch(s.textureFuncs, LWTEXTUREFUNCS_GLOBAL);
    fetch(s.channelInfo, LWCHANNELINFO_GLOBAL);
}

} // namespace ondle
