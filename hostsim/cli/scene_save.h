// Saving the loaded scene back to a scene file, after the command's work:
// the seam where ondle-render's --save option plugs in.
#ifndef HOSTSIM_CLI_SCENE_SAVE_H
#define HOSTSIM_CLI_SCENE_SAVE_H

#include <string>

#include "hostsim/cli/json_scene_build.h"
#include "hostsim/io/json_scene.h"

namespace hostsim {

// Everything a save can reach: the description read, the live scene and
// the shaders built into it.
struct SaveRequest {
    std::string path;
    const SceneSettings *parsed = nullptr;
    const BuiltScene *built = nullptr;
};

// The saved scene's text, for the caller to write with its other outputs;
// throws std::runtime_error naming the file on failure.
std::string savedSceneText(const SaveRequest &request);

} // namespace hostsim

#endif
