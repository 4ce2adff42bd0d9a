// Scene saving is not part of this build yet; the command line does not
// offer --save while sceneSaveAvailable() is false.
#include "hostsim/cli/scene_save.h"

#include <stdexcept>

namespace hostsim {

bool sceneSaveAvailable() { return false; }

void saveScene(const SaveRequest &request) {
    throw std::runtime_error(request.path + ": saving scenes is not available in this build");
}

} // namespace hostsim
