#include "paramlib/host_services.h"

#include <new>
#include <type_traits>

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
    // Each set is made again in place from its members' initialisers (every
    // one null), so that a member added later is cleared without a word here.
    // The sets hold nothing but atomics, which need no destruction.
    static_assert(std::is_trivially_destructible_v<ActivationServices> &&
                  std::is_trivially_destructible_v<HostServices> &&
                  std::is_trivially_destructible_v<ParamServices>);
    new (&activationServices) ActivationServices();
    new (&hostServices) HostServices();
    new (&paramServices) ParamServices();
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
