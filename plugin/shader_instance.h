// The shader instance: one per surface that carries the shader. The host
// creates, copies and destroys it through the instance callbacks and tells it
// when a render starts, changes frame and ends.
#ifndef ONDLE_PLUGIN_SHADER_INSTANCE_H
#define ONDLE_PLUGIN_SHADER_INSTANCE_H

#include <cstdint>
#include <memory>

#include "host/types.h"
#include "paramlib/textured_param.h"

namespace ondle {

// The two shading modes, by the value of NormalMapShader::mode. The evaluation
// tests only for kModeCreateMap: every other value shades as normal mapping.
constexpr std::int32_t kModeCreateMap = 0; // "Create normal map"
constexpr std::int32_t kModeNormalMap = 1; // "Do normal mapping" (the default)

// Channel name of the "Normal Map:" parameter.
extern const char *const kNormalMapChannel; // "normal_map"

struct NormalMapShader {
    std::int32_t mode = kModeNormalMap;
    std::unique_ptr<TexturedParam> normalMap; // its texture is the normal map
    char description[128] = {};
    LWSurfaceID surface = nullptr; // the surface this instance shades; not owned
};

} // namespace ondle

#endif
