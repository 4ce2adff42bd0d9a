// The way from a service call to the scene it serves: the current host's.
#ifndef HOSTSIM_SERVICES_CURRENT_SCENE_H
#define HOSTSIM_SERVICES_CURRENT_SCENE_H

#include "hostsim/scene/param_world.h"
#include "hostsim/scene/scene.h"

namespace hostsim {

// The parameter records of the current host's scene, or null without a host.
ParamWorld *currentParamWorld();
// The live record of the right kind behind a handle in the current host's
// scene, or null (as without a host).
template <class T> T *currentRecord(const void *handle) {
    ParamWorld *w = currentParamWorld();
    return w ? w->find<T>(handle) : nullptr;
}
// The current host's scene, or null.
Scene *currentScene();

} // namespace hostsim

#endif
