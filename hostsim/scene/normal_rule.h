// How the host makes an object's vertex normals: its own spot normals (the
// shading normal it hands the shaders) and the rays of a projection bake.
// The plug-in's smoothed normals are its own and do not follow this.
#ifndef HOSTSIM_SCENE_NORMAL_RULE_H
#define HOSTSIM_SCENE_NORMAL_RULE_H

#include <optional>
#include <string>

namespace hostsim {

// How a computed vertex normal weighs the face normals of the polygons
// around its point (those within the surface's smoothing angle).
enum class NormalWeighting {
    Unweighted, // each face normal counts once
    Angle,      // each face normal counts by the polygon's angle at the point
};

struct NormalRule {
    NormalWeighting weighting = NormalWeighting::Unweighted;
    // Whether a polygon's own normals from the mesh file (OBJ `vn`) are used
    // where it has them; computed normals stand in where it has none.
    bool fileNormals = true;
};

inline std::optional<NormalWeighting> normalWeightingByName(const std::string &name) {
    if (name == "unweighted")
        return NormalWeighting::Unweighted;
    if (name == "angle")
        return NormalWeighting::Angle;
    return std::nullopt;
}

} // namespace hostsim

#endif
