/*
 * Builds the per-corner tangent frames of a mesh and converts normals between tangent space,
 * object space and map colours. makeTangentFrames flattens the polygons into one corner list, runs
 * tangentBasis over it and records which mesh arrays it read. frameAt blends one polygon's corners
 * into a single frame, which objectFromTangent and tangentFromObject apply in opposite directions.
 * The two undo each other only when given the same frame.
 */
#include "hostsim/scene/tangent_space.h"

#include <cmath>
#include <stdexcept>

#include "hostsim/scene/tangent_basis.h"
#include "hostsim/scene/vec_math.h"

namespace hostsim {

namespace {

Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3f narrow(const Vec3 &v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

} // namespace

// Compares addresses and counts, not contents, so the cost does not grow with the mesh and
// objectSpaceColour can ask at each spot. A match therefore says nothing about positions or UVs
// edited in place.
bool TangentFrames::describes(const Mesh &m) const {
    return mesh == &m && basePositions == m.basePositions.data() &&
           polygons == m.polygons.data() && pointCount == m.basePositions.size() &&
           polygonCount == m.polygons.size();
}

TangentFrames makeTangentFrames(const Mesh &mesh,
                                const std::vector<std::vector<Vec3>> &cornerNormals) {
    if (cornerNormals.size() != mesh.polygons.size())
        throw std::invalid_argument("tangent frames: one list of corner normals per polygon");
    TangentBasisMesh corners;
    corners.faceStart.reserve(mesh.polygons.size() + 1);
    // Corners are numbered straight through the polygons: a triangle followed by a quad gives
    // faceStart 0, 3, 7, the leading 0 coming from the member's initialiser. A vertex index
    // outside the points makes at() throw std::out_of_range.
    for (std::size_t p = 0; p < mesh.polygons.size(); ++p) {
        const Polygon &poly = mesh.polygons[p];
        if (cornerNormals[p].size() != poly.vertices.size())
            throw std::invalid_argument("tangent frames: one normal per corner");
        const bool uvs = poly.uvs.size() == poly.vertices.size();
        for (std::size_t i = 0; i < poly.vertices.size(); ++i) {
            corners.positions.push_back(mesh.basePositions.at(static_cast<std::size_t>(poly.vertices[i])));
            corners.normals.push_back(narrow(cornerNormals[p][i]));
            // Equal UVs on all corners have no UV area, so a polygon without UVs still fills its
            // slots and the corner numbering stays in step.
            corners.uvs.push_back(uvs ? poly.uvs[i] : std::array<float, 2>{0, 0});
        }
        corners.faceStart.push_back(corners.positions.size());
    }
    const std::vector<CornerTangent> basis = tangentBasis(corners);

    TangentFrames frames;
    // The lists are moved out only now because tangentBasis had to read them first.
    frames.first = std::move(corners.faceStart);
    frames.normals = std::move(corners.normals);
    frames.tangents.reserve(basis.size());
    frames.signs.reserve(basis.size());
    for (const CornerTangent &c : basis) {
        frames.tangents.push_back(c.tangent);
        frames.signs.push_back(c.sign);
    }
    frames.mesh = &mesh;
    frames.basePositions = mesh.basePositions.data();
    frames.polygons = mesh.polygons.data();
    frames.pointCount = mesh.basePositions.size();
    frames.polygonCount = mesh.polygons.size();
    return frames;
}

SpotFrame frameAt(const TangentFrames &frames, std::size_t polygon, const double *weights) {
    SpotFrame f;
    f.t = f.n = {0, 0, 0};
    double sign = 0.0;
    const std::size_t first = frames.first[polygon];
    for (std::size_t c = first; c != frames.first[polygon + 1]; ++c) {
        const double w = weights[c - first];
        if (w == 0.0)
            continue;
        for (int k = 0; k < 3; ++k) {
            f.t[k] += w * frames.tangents[c][k];
            f.n[k] += w * frames.normals[c][k];
        }
        // Corners of opposite sign are settled by weight: +1 at 0.3 and -1 at 0.7 sum to -0.4, so
        // the bitangent is flipped. A sum of exactly 0 counts as +1.
        sign += w * frames.signs[c];
    }
    const Vec3 b = cross(f.n, f.t);
    const double s = sign < 0.0 ? -1.0 : 1.0;
    f.b = {s * b[0], s * b[1], s * b[2]};
    return f;
}

std::optional<Vec3> objectFromTangent(const SpotFrame &f, const Vec3 &v) {
    Vec3 n;
    for (int k = 0; k < 3; ++k)
        n[k] = v[0] * f.t[k] + v[1] * f.b[k] + v[2] * f.n[k];
    const Vec3 u = unit(n);
    if (u == Vec3{0, 0, 0})
        return std::nullopt;
    return u;
}

std::optional<Vec3> tangentFromObject(const SpotFrame &f, const Vec3 &n) {
    // Cramer's rule on [T B N] x = n: each component is the determinant with
    // its column replaced by n, over the frame's own.
    const double volume = dot(f.t, cross(f.b, f.n));
    // The product of the three lengths makes the test independent of the frame's size: halving all
    // three vectors divides volume and scale alike by 8. The negated comparison also refuses NaN
    // and an all-zero frame.
    const double scale = std::sqrt(dot(f.t, f.t) * dot(f.b, f.b) * dot(f.n, f.n));
    if (!(std::fabs(volume) > 1e-12 * scale) || !std::isfinite(volume))
        return std::nullopt; // a frame without volume encodes nothing
    const Vec3 x{dot(n, cross(f.b, f.n)) / volume, dot(f.t, cross(n, f.n)) / volume,
                 dot(f.t, cross(f.b, n)) / volume};
    // Dropping the length loses nothing, since objectFromTangent normalises its result.
    const Vec3 u = unit(x);
    if (u == Vec3{0, 0, 0})
        return std::nullopt;
    return u;
}

std::optional<GreenAxis> greenAxisByName(const std::string &name) {
    if (name == "+y")
        return GreenAxis::Up;
    if (name == "-y")
        return GreenAxis::Down;
    return std::nullopt;
}

Vec3 normalOfColour(const float *rgb, GreenAxis green) {
    // For example (0.5, 0.75, 1) gives (0, 0.5, 1), or (0, -0.5, 1) with green down. The result is
    // not normalised here.
    Vec3 v{2.0 * rgb[0] - 1.0, 2.0 * rgb[1] - 1.0, 2.0 * rgb[2] - 1.0};
    if (green == GreenAxis::Down)
        v[1] = -v[1];
    return v;
}

void colourOf(const Vec3 &normal, float *rgb, GreenAxis green) {
    Vec3 v = unit(normal);
    // The flip comes before packing, where it is a plain change of sign; normalOfColour undoes it
    // after unpacking.
    if (green == GreenAxis::Down)
        v[1] = -v[1];
    for (int k = 0; k < 3; ++k)
        rgb[k] = static_cast<float>((v[k] + 1.0) / 2.0);
}

} // namespace hostsim
