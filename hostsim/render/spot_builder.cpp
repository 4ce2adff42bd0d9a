/*
 * Turns a point on a polygon, given as weights on its vertices, into the record a shader reads.
 * The constructor does the work that spots share: it lists the polygons around each point,
 * computes the face normals, and adds corner angles and rest-pose normals where the object's rule
 * needs them. build() reads those tables, blends positions and vertex normals in object space,
 * then moves the results to world space. For each vertex normal, vertexNormal() chooses between a
 * shared table, the mesh file's normals and a sum over neighbouring faces.
 */
#include "hostsim/render/spot_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "hostsim/base/parallel.h"
#include "hostsim/render/corner_normals.h"
#include "hostsim/render/vertex_normals.h"
#include "hostsim/scene/vec_math.h"

namespace hostsim {

namespace {

// The face normal of a polygon in the mesh's deformed pose.
Vec3 deformedFaceNormal(const Mesh &mesh, const Polygon &polygon) {
    return newellNormal(polygon.vertices.size(),
                        [&](size_t i) { return widen(mesh.otherPosition(polygon.vertices[i])); });
}

} // namespace

// Keeps a reference to the object and the bare surface pointer, and build() reads both again, so
// they must outlive the builder. The position is sampled once, at `time`.
SpotBuilder::SpotBuilder(const Object &object, const Surface *surface, double time)
    : object_(object), surface_(surface), objectToWorld_(object.motion.objectToWorld()),
      worldToObject_(object.motion.worldToObject()), normalToWorld_(transposed(worldToObject_)),
      position_(object.motion.positionAt(time)) {
    // In radians. An angle of 0 has cosine 1, so only coplanar neighbours pass the test and the
    // polygon looks flat; an angle of pi / 3 would let in faces up to a cosine of 0.5.
    const double angle = surface && surface->smoothingAngle ? *surface->smoothingAngle : 0.0;
    // A little slack so that neighbours meant to be coplanar smooth even
    // when their float positions make the cosine fall just below 1.
    cosLimit_ = std::cos(angle) - 1e-9;

    // Each point's polygons in order, each once, as one list cut into
    // runs: counted first, then filled. A point out of range is refused
    // before any position is read.
    const Mesh &mesh = object.mesh();
    const size_t points = mesh.basePositions.size();
    // The last polygon counted at each point. A polygon that names the same point twice is thereby
    // listed there once.
    std::vector<int> last(points, -1);
    pointStart_.assign(points + 1, 0);
    for (size_t p = 0; p < mesh.polygons.size(); ++p)
        for (int v : mesh.polygons[p].vertices) {
            if (v < 0 || static_cast<size_t>(v) >= points)
                throw std::out_of_range("polygon " + std::to_string(p) + " uses point " +
                                        std::to_string(v) + " of a mesh with " +
                                        std::to_string(points));
            if (last[static_cast<size_t>(v)] != static_cast<int>(p)) {
                last[static_cast<size_t>(v)] = static_cast<int>(p);
                // Counted one place up, so that the running sum below turns counts into starts:
                // counts 2, 0, 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5. Point 1 then has
                // an empty run.
                ++pointStart_[static_cast<size_t>(v) + 1];
            }
        }
    for (size_t i = 0; i < points; ++i)
        pointStart_[i + 1] += pointStart_[i];
    pointPolygons_.resize(pointStart_.back());
    // Write positions, one per point, advanced as the lists fill. They are a copy because
    // pointStart_ itself must keep the starts.
    std::vector<size_t> next(pointStart_.begin(), pointStart_.end() - 1);
    // The marks must be cleared between the passes. A point used by a single polygon still carries
    // that polygon's mark, and would be skipped below with its slot left unfilled.
    std::fill(last.begin(), last.end(), -1);
    for (size_t p = 0; p < mesh.polygons.size(); ++p)
        for (int v : mesh.polygons[p].vertices)
            if (last[static_cast<size_t>(v)] != static_cast<int>(p)) {
                last[static_cast<size_t>(v)] = static_cast<int>(p);
                pointPolygons_[next[static_cast<size_t>(v)]++] = static_cast<int>(p);
            }

    // Both lists get their full size first, so that each worker writes only the elements of its
    // own range and needs no lock.
    faceNormals_.resize(mesh.polygons.size());
    worldFaceNormals_.resize(mesh.polygons.size());
    parallelChunks(mesh.polygons.size(), 1024, 0, [&](size_t p0, size_t p1) {
        for (size_t p = p0; p != p1; ++p) {
            faceNormals_[p] = deformedFaceNormal(mesh, mesh.polygons[p]);
            // The matrix can change a normal's length when the object is scaled, hence the second
            // normalisation.
            worldFaceNormals_[p] = unit(mul(normalToWorld_, faceNormals_[p]));
        }
    });

    const NormalRule &rule = object.normals;
    const bool angleWeighted = rule.weighting == NormalWeighting::Angle;
    if (angleWeighted) {
        // Angles of the deformed pose, to go with faceNormals_. They are listed along
        // pointPolygons_, so the lists must be complete by now, and one index k then serves both
        // in summedNormal().
        angles_ = std::make_unique<CornerAngles>(mesh, true);
        angles_->listByPoint(mesh, pointStart_, pointPolygons_);
    }
    fileNormals_ =
        rule.fileNormals && std::any_of(mesh.polygons.begin(), mesh.polygons.end(),
                                        [](const Polygon &p) { return !p.normals.empty(); });
    // File normals belong to the rest pose. When that is the pose rendered they serve as they are,
    // and the rest-pose tables below stay empty.
    if (fileNormals_ && !restPoseRendered(mesh)) {
        carryFileNormals_ = true;
        restFaceNormals_.resize(mesh.polygons.size());
        for (size_t p = 0; p < mesh.polygons.size(); ++p) {
            const Polygon &poly = mesh.polygons[p];
            // The same polygons as faceNormals_ but from the base positions, so that the computed
            // normals of the two poses differ only by the deformation.
            restFaceNormals_[p] = newellNormal(poly.vertices.size(), [&](size_t i) {
                return widen(mesh.basePositions[static_cast<size_t>(poly.vertices[i])]);
            });
        }
        if (angleWeighted) {
            restAngles_ = std::make_unique<CornerAngles>(mesh, false);
            restAngles_->listByPoint(mesh, pointStart_, pointPolygons_);
        }
    }
}

// Defined here, where CornerAngles is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
SpotBuilder::~SpotBuilder() = default;

// Each face once: kept apart from the weighted sum, whose products by 1
// would be the same numbers but need not compile to the same code, and
// inlined into vertexNormal's default path, which a call costs some 6 % of a
// spot built.
[[gnu::always_inline]] inline Vec3 SpotBuilder::plainSum(const std::vector<Vec3> &faceNormals,
                                                         int polygon, int vertex) const {
    const Polygon &poly = object_.mesh().polygons.at(static_cast<size_t>(polygon));
    const Vec3 &own = faceNormals.at(static_cast<size_t>(polygon));
    const int point = poly.vertices.at(static_cast<size_t>(vertex));
    Vec3 sum = own;
    const size_t at = static_cast<size_t>(point);
    // pointStart_ has one entry more than there are points, so at + 1 must be a valid index too.
    // The sign needs its own test: -1 becomes the largest size_t, and adding 1 wraps it to 0,
    // which the second test would accept.
    if (point < 0 || at + 1 >= pointStart_.size())
        throw std::out_of_range("point " + std::to_string(point) + " out of range");
    for (size_t k = pointStart_[at]; k != pointStart_[at + 1]; ++k) {
        const int other = pointPolygons_[k];
        if (other == polygon)
            continue;
        const Vec3 &n = faceNormals[static_cast<size_t>(other)];
        // Compared with this polygon's own normal, not with the running sum, so whether a
        // neighbour joins does not depend on the order of the list. Two polygons may therefore get
        // different normals at the same point, which is what makes a hard edge.
        if (dot(own, n) >= cosLimit_)
            for (int k = 0; k < 3; ++k)
                sum[k] += n[k];
    }
    const Vec3 u = unit(sum);
    // With a wide smoothing angle, opposed faces can cancel to zero; the polygon's own normal then
    // stands in.
    return u == Vec3{0, 0, 0} ? own : u;
}

// The sources are tried in order: the table if it holds this corner, the plain sum when neither
// file normals nor angles apply, a nonzero file normal, and last the computed one.
Vec3 SpotBuilder::vertexNormal(int polygon, int vertex) const {
    if (corners_ && corners_->holds(this, polygon, vertex))
        return corners_->at(static_cast<size_t>(polygon), static_cast<size_t>(vertex));
    if (!fileNormals_ && !angles_)
        return plainSum(faceNormals_, polygon, vertex);
    if (fileNormals_) {
        const Polygon &poly = object_.mesh().polygons.at(static_cast<size_t>(polygon));
        // A zero normal in the file says nothing: the computed one stands in.
        const Vec3 file = poly.normals.empty()
                              ? Vec3{0, 0, 0}
                              : unit(widen(poly.normals.at(static_cast<size_t>(vertex))));
        if (file != Vec3{0, 0, 0}) {
            if (!carryFileNormals_)
                return file;
            // The file normal is carried over by comparing two computed normals at the same
            // corner, one per pose. Both must be summed by the same rule, so each gets the angles
            // of its own pose.
            return carriedNormal(file,
                                 summedNormal(restFaceNormals_, restAngles_.get(), polygon, vertex),
                                 summedNormal(faceNormals_, angles_.get(), polygon, vertex));
        }
    }
    return summedNormal(faceNormals_, angles_.get(), polygon, vertex);
}

Vec3 SpotBuilder::summedNormal(const std::vector<Vec3> &faceNormals, const CornerAngles *angles,
                               int polygon, int vertex) const {
    if (!angles)
        return plainSum(faceNormals, polygon, vertex);
    const Polygon &poly = object_.mesh().polygons.at(static_cast<size_t>(polygon));
    const Vec3 &own = faceNormals.at(static_cast<size_t>(polygon));
    const int point = poly.vertices.at(static_cast<size_t>(vertex));
    const size_t at = static_cast<size_t>(point);
    if (point < 0 || at + 1 >= pointStart_.size())
        throw std::out_of_range("point " + std::to_string(point) + " out of range");
    // The polygon's own share comes first, since the loop skips it. Its angle is looked up by
    // corner, the neighbours' by their place in the point's list.
    const double ownAngle = angles->at(static_cast<size_t>(polygon), static_cast<size_t>(vertex));
    Vec3 sum{own[0] * ownAngle, own[1] * ownAngle, own[2] * ownAngle};
    for (size_t k = pointStart_[at]; k != pointStart_[at + 1]; ++k) {
        const int other = pointPolygons_[k];
        if (other == polygon)
            continue;
        const Vec3 &n = faceNormals[static_cast<size_t>(other)];
        if (dot(own, n) >= cosLimit_) {
            const double w = angles->listed(k);
            for (int c = 0; c < 3; ++c)
                sum[c] += w * n[c];
        }
    }
    const Vec3 u = unit(sum);
    return u == Vec3{0, 0, 0} ? own : u;
}

LWShaderAccess SpotBuilder::build(const SpotRequest &request) const {
    const Mesh &mesh = object_.mesh();
    if (request.polygon < 0 || static_cast<size_t>(request.polygon) >= mesh.polygons.size())
        throw std::out_of_range("spot on polygon " + std::to_string(request.polygon) +
                                " of a mesh with " + std::to_string(mesh.polygons.size()));
    const Polygon &polygon = mesh.polygons[static_cast<size_t>(request.polygon)];
    const size_t count = polygon.vertices.size();
    if (request.vertexWeights.size() != count)
        throw std::out_of_range("spot with " + std::to_string(request.vertexWeights.size()) +
                                " weights on a polygon of " + std::to_string(count));

    LWShaderAccess a;
    // Must come before any field is set. Unused vertex slots, the ray fields of a spot without a
    // ray and the colours of a spot without a surface rely on these zeros.
    std::memset(static_cast<void *>(&a), 0, sizeof a);
    a.sx = request.sx;
    a.sy = request.sy;

    Vec3 oPos{0, 0, 0}, oNorm{0, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        const double w = request.vertexWeights[i];
        const Vec3 p = widen(mesh.otherPosition(polygon.vertices[i]));
        const Vec3 n = vertexNormal(request.polygon, static_cast<int>(i));
        for (int k = 0; k < 3; ++k) {
            oPos[k] += w * p[k];
            oNorm[k] += w * n[k];
        }
    }
    // The matrix holds no translation, so the object's position is added separately.
    const Vec3 rel = mul(objectToWorld_, oPos);
    const Vec3 wPos{rel[0] + position_[0], rel[1] + position_[1], rel[2] + position_[2]};
    const Vec3 &gNorm = worldFaceNormals_[static_cast<size_t>(request.polygon)];
    Vec3 wNorm = unit(mul(normalToWorld_, oNorm));
    // Vertex normals that cancel in the blend leave no direction, so the face normal is used.
    if (wNorm == Vec3{0, 0, 0})
        wNorm = gNorm;

    store(oPos, a.oPos);
    store(wPos, a.wPos);
    store(gNorm, a.gNorm);
    store(wNorm, a.wNorm);
    store(wNorm, a.wNorm0);
    std::memcpy(a.oXfrm, worldToObject_.data(), sizeof a.oXfrm);
    std::memcpy(a.wXfrm, objectToWorld_.data(), sizeof a.wXfrm);

    if (request.fromRay) {
        store(request.raySource, a.raySource);
        const Vec3 ray{wPos[0] - request.raySource[0], wPos[1] - request.raySource[1],
                       wPos[2] - request.raySource[2]};
        a.rayLength = std::sqrt(dot(ray, ray));
        // Negated because the ray runs towards the surface: a ray of (0, 0, -2) onto a normal of
        // (0, 0, 1) has length 2 and cosine 1.
        a.cosine = -dot(unit(ray), wNorm);
    }
    a.spotSize = request.spotSize;

    // Up to four points around the spot: all of a triangle's or a quad's,
    // otherwise the four that weigh most, kept in vertex order.
    // Triangles and quads, nearly every spot, need no list on the heap.
    size_t order[4] = {0, 1, 2, 3};
    size_t slots = count;
    if (count > 4) {
        std::vector<size_t> all(count);
        std::iota(all.begin(), all.end(), size_t{0});
        // Being stable, the sort prefers the earlier vertex on equal weights. Weights 0.1, 0.3,
        // 0.05, 0.25, 0.3 give 1, 4, 3, 0, and the second sort makes that 0, 1, 3, 4. The kept
        // weights are not rescaled, here summing to 0.95, while oPos above used all five.
        std::stable_sort(all.begin(), all.end(), [&](size_t x, size_t y) {
            return request.vertexWeights[x] > request.vertexWeights[y];
        });
        std::sort(all.begin(), all.begin() + 4);
        std::copy(all.begin(), all.begin() + 4, order);
        slots = 4;
    }
    for (size_t slot = 0; slot < slots; ++slot) {
        const size_t i = order[slot];
        const int point = polygon.vertices[i];
        a.verts[slot] = pointHandle(point);
        a.weights[slot] = static_cast<float>(request.vertexWeights[i]);
        const Vec3 pw = mul(objectToWorld_, widen(mesh.otherPosition(point)));
        for (int k = 0; k < 3; ++k)
            a.vertsWPos[slot][k] = static_cast<float>(pw[k] + position_[k]);
    }

    a.objID = object_.id();
    a.polNum = request.polygon;
    a.polygon = polygonHandle(request.polygon);

    if (surface_) {
        store(surface_->color, a.color);
        a.diffuse = surface_->diffuse;
        a.specular = surface_->specular;
        a.roughness = 1.0 - surface_->glossiness;
    }
    a.eta = 1.0;
    return a;
}

std::vector<double> SpotBuilder::fanWeights(int polygonSize, int triangle, double u, double v) {
    // A polygon of n vertices has n - 2 fan triangles, so the last index is n - 3.
    if (polygonSize < 3 || triangle < 0 || triangle > polygonSize - 3)
        throw std::out_of_range("fan triangle " + std::to_string(triangle) + " of a polygon of " +
                                std::to_string(polygonSize));
    std::vector<double> w(static_cast<size_t>(polygonSize), 0.0);
    // For a polygon of 5, triangle 1, u = 0.2 and v = 0.3, the result is 0.5, 0, 0.2, 0.3, 0.
    w[0] = 1.0 - u - v;
    w[static_cast<size_t>(triangle) + 1] += u;
    w[static_cast<size_t>(triangle) + 2] += v;
    return w;
}

} // namespace hostsim
