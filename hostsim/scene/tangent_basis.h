// The standard tangent basis of a mesh with a UV layout: the per-corner
// tangent and bitangent sign that game engines, real-time viewers, glTF and
// most bakers agree on (Mikkelsen's MikkTSpace, "Simulation of Wrinkled
// Surfaces Revisited", 2008). A tangent-space normal map is an encoding in
// one particular basis; baked in any other, it shades wrong wherever it is
// read, so this follows the standard's rules rather than a basis of our own:
//
// - triangles are taken as they are; a quad is split along its shorter UV
//   diagonal (the shorter one in space when the two are as long, 0-2 when
//   those tie too), and both halves of a quad are given one handedness, the
//   larger half's; a polygon of more corners is split into the fan of its
//   corner 0, as the renderer splits it;
// - each triangle's tangent and bitangent are its position derivatives
//   along u and v, from its UV derivatives;
// - corners are one vertex when position, normal and UV are equal; around a
//   vertex, the triangles joined by edges and of one handedness (mirrored UVs
//   give the other) form a group, and the corner's tangent is the sum over
//   its group of the triangles' tangents projected onto the corner's normal
//   plane, each weighted by the triangle's angle at the corner;
// - a triangle with no UV area takes the handedness and the tangent of the
//   group that reaches it first and adds nothing to it; a triangle with two
//   corners at one position takes each corner from another triangle's
//   corner of the same vertex (or, in a quad, from the quad's other half).
//
// The sign is +1 where the UVs keep the polygons' handedness and -1 where
// they mirror it: the bitangent is sign * (normal x tangent).
#ifndef HOSTSIM_SCENE_TANGENT_BASIS_H
#define HOSTSIM_SCENE_TANGENT_BASIS_H

#include <array>
#include <cstddef>
#include <vector>

#include "hostsim/scene/scene.h"

namespace hostsim {

// A mesh as corners: face f has the corners faceStart[f] .. faceStart[f + 1]
// - 1 (faceStart holds one more entry than there are faces), each with its
// position, its unit normal and its UV.
struct TangentBasisMesh {
    std::vector<std::size_t> faceStart{0};
    std::vector<Vec3f> positions;
    std::vector<Vec3f> normals;
    std::vector<std::array<float, 2>> uvs;

    std::size_t faceCount() const { return faceStart.size() - 1; }
};

struct CornerTangent {
    Vec3f tangent{1, 0, 0}; // unit, in the normal's plane
    float sign = 1.0f;      // +1 or -1
};

// One entry per corner. A corner that no triangle with UV area reaches (a
// face of fewer than three corners among them) gets the standard's value
// for it, tangent (1, 0, 0) and sign -1.
// Throws std::invalid_argument when the lists' sizes do not agree.
std::vector<CornerTangent> tangentBasis(const TangentBasisMesh &mesh);

// The triangles the basis splits the faces into, as three corners each, in
// face order: what a tool that takes triangles only must be handed to give
// the same tangents.
std::vector<std::array<std::size_t, 3>> tangentBasisTriangles(const TangentBasisMesh &mesh);

} // namespace hostsim

#endif
