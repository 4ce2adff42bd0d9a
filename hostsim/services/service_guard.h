// The boundary rule of the stand-in host's C services, in one place.
//
// Every service function is called by the plug-in through a C table and is
// noexcept: nothing may unwind into the caller. A service whose work can
// throw (it allocates, mostly) runs that work inside guarded(), which turns
// any exception into the service's own failure value (null, 0, an error
// text), as a host that ran out of memory would answer. The body still says
// what the service does for a bad handle; the guard only covers the throw.
#ifndef HOSTSIM_SERVICES_SERVICE_GUARD_H
#define HOSTSIM_SERVICES_SERVICE_GUARD_H

#include <type_traits>

namespace hostsim {

// The body's result, or failure when the body throws.
template <class Body>
std::invoke_result_t<Body &> guarded(std::invoke_result_t<Body &> failure, Body &&body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// For a service with nothing to answer: a throw leaves whatever the body had
// done before it, and the caller sees nothing.
template <class Body> void guarded(Body &&body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

} // namespace hostsim

#endif
