// Placeholder load and save until instance persistence lands.
#include "plugin/shader_callbacks.h"

namespace ondle {

LWError shaderLoad(LWInstance, const LWLoadState *) noexcept { return nullptr; }
LWError shaderSave(LWInstance, const LWSaveState *) noexcept { return nullptr; }

} // namespace ondle
