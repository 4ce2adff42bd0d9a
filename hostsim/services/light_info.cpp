// The light info: the scene's ambient light and each light's type, flags,
// colour and range.
#include <limits>

#include "host/services.h"
#include "hostsim/services/current_scene.h"
#include "hostsim/services/host.h"
#include "hostsim/services/service_tables.h"

namespace hostsim {

namespace {

Scene *currentScene() {
    Host *host = Host::current();
    return host ? &host->scene() : nullptr;
}

Light *lightOf(LWItemID id) {
    Scene *scene = currentScene();
    if (!scene)
        return nullptr;
    for (auto &light : scene->lights)
        if (light->id() == id)
            return light.get();
    return nullptr;
}

void store(const Vec3 &v, double scale, LWDVector out) {
    out[0] = v[0] * scale;
    out[1] = v[1] * scale;
    out[2] = v[2] * scale;
}

void ambient(LWTime, LWDVector color) {
    Scene *scene = currentScene();
    if (scene)
        store(scene->ambientColor, scene->ambientIntensity, color);
    else
        store({0, 0, 0}, 1.0, color);
}

int type(LWItemID light) {
    const Light *l = lightOf(light);
    return l ? l->lightType : -1;
}

// The colour scaled by the light's intensity: what the light sheds.
void color(LWItemID light, LWTime, LWDVector color) {
    const Light *l = lightOf(light);
    if (l)
        store(l->color, l->intensity, color);
    else
        store({0, 0, 0}, 1.0, color);
}

unsigned int flags(LWItemID light) {
    const Light *l = lightOf(light);
    return l ? l->flags : 0u;
}

// The scene model's lights have no falloff, so their reach is unlimited.
double range(LWItemID light, LWTime) {
    return lightOf(light) ? std::numeric_limits<double>::infinity() : 0.0;
}

const LWLightInfo kLightInfo = {ambient, type, color, flags, range};

} // namespace

void *lightInfoTable() {
    return const_cast<LWLightInfo *>(&kLightInfo);
}

} // namespace hostsim
