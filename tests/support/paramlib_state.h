// Puts the parameter library's process-wide state back as a freshly loaded
// module has it, and points the module at a stand-in host. Each test runs in
// a process of its own under ctest; this keeps a whole executable run
// independent of test order as well.
#ifndef ONDLE_TESTS_SUPPORT_PARAMLIB_STATE_H
#define ONDLE_TESTS_SUPPORT_PARAMLIB_STATE_H

#include "gradient/registry.h"
#include "hostsim/host.h"
#include "paramlib/host_services.h"

inline void resetParamLibState(GlobalFunc *global = hostsim::Host::global()) {
    ondle::HostServices &h = ondle::hostServices;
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
    ondle::ParamServices &p = ondle::paramServices;
    p.vparmFuncs.store(nullptr);
    p.envelopeFuncs.store(nullptr);
    p.textureFuncs.store(nullptr);
    p.channelInfo.store(nullptr);
    ondle::gradientInputRegistry.textureContext.store(nullptr);
    ondle::hostGlobal.store(global);
}

#endif
