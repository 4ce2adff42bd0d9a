// Writing a loaded scene back to a scene file in which every shader carries
// the data that its instance saved (text block mode, as a scene file holds
// it) in place of its settings. Loading that file gives each new instance
// the same data, so it renders the same, pixel for pixel.
#ifndef HOSTSIM_CLI_SCENE_WRITER_H
#define HOSTSIM_CLI_SCENE_WRITER_H

#include <string>

#include "hostsim/cli/json_scene_build.h"
#include "hostsim/io/json_scene.h"

namespace hostsim {

// The instance's data as its save writes it in text mode; throws
// std::runtime_error with the save's error text.
std::string savedShaderData(const ShaderSlot &slot);

// The text of a scene file for `path`, made from the scene file that
// `parsed` was read from: the same document, with every path made absolute
// (so the new file may live anywhere) and every shader replaced by its
// server and its instance's data. `built` holds the shaders that buildScene
// made from `parsed`, in its order. The caller writes it, whole or not at all
// (hostsim/io/atomic_file.h). Throws std::runtime_error naming the file on
// failure.
std::string sceneTextWithShaderData(const std::string &path, const SceneSettings &parsed,
                                    const BuiltScene &built);

} // namespace hostsim

#endif
