// Placeholder interface activation until the options panel lands.
#include "plugin/shader_callbacks.h"

#include "host/module.h"

namespace ondle {

int interfaceActivate(int version, GlobalFunc *, void *, void *) noexcept {
    return version == LWINTERFACE_VERSION ? AFUNC_OK : AFUNC_BADVERSION;
}

} // namespace ondle
