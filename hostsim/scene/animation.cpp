#include "hostsim/scene/animation.h"

namespace hostsim {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

} // namespace

void SceneAnimation::animate(double *target, std::unique_ptr<Envelope> curve) {
    if (target && curve)
        numbers_.push_back({target, std::move(curve)});
}

void SceneAnimation::animateDeformation(Object &object, Deformer deformer,
                                        std::unique_ptr<Envelope> degrees) {
    if (deformer && degrees)
        deformations_.push_back({&object, deformer, std::move(degrees)});
}

void SceneAnimation::poseAt(Scene &scene, double time, int frame) const {
    scene.time = time;
    scene.frame = frame;
    for (const Number &n : numbers_)
        *n.target = n.curve->evaluate(time);
    // The same arithmetic as a constant angle, so that a keyed angle that
    // reaches a value poses the mesh exactly as that value written out does.
    for (const Deformation &d : deformations_)
        if (!d.object->layers.empty())
            d.deformer(d.object->mesh(), d.degrees->evaluate(time) * kRadiansPerDegree);
}

} // namespace hostsim
