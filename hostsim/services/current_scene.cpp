/*
 * Follows the current host to its scene and that scene's parameter records, passing on null
 * without a host.
 */
#include "hostsim/services/current_scene.h"

#include "hostsim/services/host.h"

namespace hostsim {

Scene *currentScene() {
    Host *host = Host::current();
    return host ? &host->scene() : nullptr;
}

ParamWorld *currentParamWorld() {
    Scene *scene = currentScene();
    return scene ? scene->params.get() : nullptr;
}

} // namespace hostsim
