// The --save option: the scene written back with every shader's saved data
// (hostsim/cli/scene_writer.h).
#include "hostsim/cli/scene_save.h"

#include <stdexcept>

#include "hostsim/cli/scene_writer.h"

namespace hostsim {

std::string savedSceneText(const SaveRequest &request) {
    if (!request.parsed || !request.built)
        throw std::runtime_error(request.path + ": no scene to save");
    return sceneTextWithShaderData(request.path, *request.parsed, *request.built);
}

} // namespace hostsim
