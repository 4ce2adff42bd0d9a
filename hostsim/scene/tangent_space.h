// Tangent-space normals: a mesh's tangent frame at every polygon corner (the
// standard tangent basis with the host's corner normals), the frame at a
// spot, and the two ways between a tangent-space and an object-space normal.
//
// The frame is read as the packages that use such maps read it: at a spot,
// T and N are the corners' tangents and normals weighted by the spot's
// weights in its render triangle and not normalised, B = sign * (N x T)
// with the sign -1 where the weighted signs sum below 0, and a map's normal
// (x, y, z) decodes to normalize(x T + y B + z N). Encoding goes through the
// exact inverse of [T B N] at the spot, not its transpose nor an
// orthonormalised frame, so that a decoder gives back the normal encoded.
#ifndef HOSTSIM_SCENE_TANGENT_SPACE_H
#define HOSTSIM_SCENE_TANGENT_SPACE_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/scene/scene.h"

namespace hostsim {

// The tangent frame of every corner of a mesh's polygons, object space.
struct TangentFrames {
    std::vector<std::size_t> first; // per polygon, its first corner; then the total
    std::vector<Vec3f> tangents;
    std::vector<Vec3f> normals;
    std::vector<float> signs;

    // What it was made from, for a holder that keeps it across renders.
    const Mesh *mesh = nullptr;
    const Vec3f *basePositions = nullptr;
    const Polygon *polygons = nullptr;
    std::size_t pointCount = 0, polygonCount = 0;
    bool describes(const Mesh &m) const;
};

// The frames from the mesh's rest positions and UVs and the given unit
// normal at each corner (cornerNormals[p][i] for corner i of polygon p). A
// polygon without UVs gets the basis's value for corners that nothing
// reaches; its frames mean nothing and no map is read through them. Throws
// std::invalid_argument when the normals do not match the polygons.
TangentFrames makeTangentFrames(const Mesh &mesh, const std::vector<std::vector<Vec3>> &cornerNormals);

// The frame at a spot: T, B and N as a decoder builds them.
struct SpotFrame {
    Vec3 t{1, 0, 0}, b{0, 1, 0}, n{0, 0, 1};
};

// At a spot of polygon p with one weight per corner. The polygon must be in
// range and the weights as many as its corners.
SpotFrame frameAt(const TangentFrames &frames, std::size_t polygon, const double *weights);

// normalize(x T + y B + z N), or nothing where that has no length.
std::optional<Vec3> objectFromTangent(const SpotFrame &frame, const Vec3 &tangentNormal);
// The unit (x, y, z) that objectFromTangent turns back into the normal n,
// or nothing where the frame has no volume.
std::optional<Vec3> tangentFromObject(const SpotFrame &frame, const Vec3 &objectNormal);

// Which way a tangent-space map's green channel points: +y (OpenGL, the
// default) or -y (DirectX).
enum class GreenAxis { Up, Down };
std::optional<GreenAxis> greenAxisByName(const std::string &name); // "+y" or "-y"

// A map's colour (0..1 per channel) and the normal it holds: (c * 2 - 1),
// with the green turned over for a -y map. colourOf normalises the normal.
Vec3 normalOfColour(const float *rgb, GreenAxis green = GreenAxis::Up);
void colourOf(const Vec3 &normal, float *rgb, GreenAxis green = GreenAxis::Up);

} // namespace hostsim

#endif
