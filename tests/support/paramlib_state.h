// Puts the parameter library's process-wide state back as a freshly loaded
// module has it, and points the module at a stand-in host. Each test runs in
// a process of its own under ctest; this keeps a whole executable run
// independent of test order as well. Each group of state is reset by the file
// that owns it, so that a new member cannot be missed here.
#ifndef ONDLE_TESTS_SUPPORT_PARAMLIB_STATE_H
#define ONDLE_TESTS_SUPPORT_PARAMLIB_STATE_H

#include "gradient/registry.h"
#include "hostsim/services/host.h"
#include "paramlib/host_services.h"

inline void resetParamLibState(GlobalFunc *global = hostsim::Host::global()) {
    ondle::resetHostServiceState(global);
    ondle::gradientInputRegistry.reset();
}

#endif
