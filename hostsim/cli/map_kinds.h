// The common map kinds by name (`bake --map KIND`): each made of the
// gradient inputs that measure it, baked through the object's UV layout and
// brought into 0..1 the way the kind needs.
//
//   ao         1 - "Ambient Occlusion (High)": white where every direction
//              above the surface is open, black where all are blocked;
//   thickness  "Surface Thickness" (the distance along the inward normal to
//              the next surface) over the diagonal of the object's box;
//   position   R, G, B = "X", "Y", "Z Distance to Object" measured from an
//              item at the low corner of the object's box, each over the
//              box's extent along its axis.
//
// Curvature and height maps are asked for as often, but no input measures
// either; the names are known so that they are refused with the reason.
#ifndef HOSTSIM_CLI_MAP_KINDS_H
#define HOSTSIM_CLI_MAP_KINDS_H

#include <string>
#include <vector>

#include "hostsim/base/failure.h"
#include "hostsim/cli/json_scene_build.h"
#include "hostsim/render/renderer.h"
#include "hostsim/scene/scene.h"

namespace hostsim {

class MapKindError : public Failure {
public:
    explicit MapKindError(const std::string &message) : Failure(FailureKind::BadInput, message) {}
};

enum class MapKind { AmbientOcclusion, Thickness, Position };

// The kind of a name; MapKindError names the kinds there are, or says why
// a known kind that no input measures cannot be made.
MapKind mapKindByName(const std::string &name);

// One channel of a kind's map as baked: its input, and the values shown as
// 0 and 1 (either way round), with what the input saw.
struct MapChannelReport {
    std::string input;
    double black = 0.0, white = 1.0;
    InputRange seen;
};

// Bakes the kind of map of the object (in the pose the scene holds) at
// size x size with the settings' threads, padding and progress; the pass
// and the input are the kind's. A one-channel kind is grey in R, G and B.
// Throws MapKindError when the scene's shaders offer no such input, and
// what bakeObject throws. The scene is left as it was.
RenderImage bakeMapKind(Scene &scene, const BuiltScene &built, Object &object, MapKind kind,
                        int size, RenderSettings settings,
                        std::vector<MapChannelReport> *report = nullptr);

} // namespace hostsim

#endif
