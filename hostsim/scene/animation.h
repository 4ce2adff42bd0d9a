// The numbers of a scene that change over time, as a host keeps them: each is
// a keyed curve (the host's envelope: linear between keys, flat outside) bound
// to one number of the scene model, and a deformation whose angle is such a
// curve makes the object's deformed pose afresh. Before a frame is rendered the
// host poses the scene at its time: every curve is read at that time and
// written where it belongs, and the animated deformations are redone.
//
// The curves point into the scene's items, which stay at their addresses for
// the scene's life; an animation belongs to the scene it was made for.
#ifndef HOSTSIM_SCENE_ANIMATION_H
#define HOSTSIM_SCENE_ANIMATION_H

#include <memory>
#include <vector>

#include "hostsim/scene/envelope.h"
#include "hostsim/scene/scene.h"

namespace hostsim {

// Makes a mesh's deformed pose from its rest pose for an angle in radians
// (bend and twist of hostsim/scene/deformers.h).
using Deformer = void (*)(Mesh &mesh, double angle);

class SceneAnimation {
public:
    // `target` follows `curve` (times in seconds, values in the target's units).
    void animate(double *target, std::unique_ptr<Envelope> curve);
    // The object's deformed pose is remade by `deformer` at the curve's angle
    // (degrees) whenever the scene is posed.
    void animateDeformation(Object &object, Deformer deformer, std::unique_ptr<Envelope> degrees);

    bool empty() const { return numbers_.empty() && deformations_.empty(); }

    // Sets the scene's time and frame, writes every animated number for that
    // time and remakes the animated deformed poses.
    void poseAt(Scene &scene, double time, int frame) const;

private:
    struct Number {
        double *target;
        std::unique_ptr<Envelope> curve;
    };
    struct Deformation {
        Object *object;
        Deformer deformer;
        std::unique_ptr<Envelope> degrees;
    };
    std::vector<Number> numbers_;
    std::vector<Deformation> deformations_;
};

} // namespace hostsim

#endif
