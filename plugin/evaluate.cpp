// Placeholder evaluation until the shading evaluation lands.
#include "plugin/shader_callbacks.h"

namespace ondle {

void shaderEvaluate(LWInstance, LWShaderAccess *) noexcept {}

} // namespace ondle
