/*
 * Bakes one mesh's normals into another's UV layout by casting a ray for each shaded sample.
 * ProjectedBake checks the settings, builds a ray scene of the high mesh and hands ObjectBake a
 * hook; while the bake shades, the hook turns each low-mesh spot into a ray, replaces the spot's
 * normal on a hit and counts rays and misses per texel. Those counts, kept in the Impl the hook
 * points to, become the report and its mask. The reach check runs before any of this is built,
 * because a ray that starts too far out loses its place in single precision. bakeProjected does
 * the whole run: shade, pad, report.
 */
#include "hostsim/render/projection_bake.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "hostsim/render/bake_padding.h"
#include "hostsim/render/blank_image.h"
#include "hostsim/render/camera.h"
#include "hostsim/render/ray_scene.h"
#include "hostsim/render/world_box.h"
#include "hostsim/scene/vec_math.h"

namespace hostsim {

namespace {

// The box around both meshes in the world; false without points.
bool meshesBox(const Object &low, const Object &high, double time, Vec3 &lo, Vec3 &hi) {
    // The box starts inside out, so the first point sets both corners. If nothing grows it, lo[0]
    // stays above hi[0], and the last line reports that as no points.
    const double inf = std::numeric_limits<double>::infinity();
    lo = {inf, inf, inf};
    hi = {-inf, -inf, -inf};
    growWorldBox(low, time, lo, hi);
    growWorldBox(high, time, lo, hi);
    return lo[0] <= hi[0];
}

// Embree's own bound on a ray's coordinates (its ray.valid()): 2^64 / 10,
// rounded down.
constexpr double kEmbreeLargest = 1.8e18;

// The ray of one texel, in world space; false when it has no direction.
struct TexelRay {
    Vec3 origin{}, direction{};
    double length = 0.0;
};

// With distance 0.5 the ray starts 0.5 out along the normal, points back along it and is 1.0 long,
// so it ends 0.5 behind the surface.
bool normalRay(const LWShaderAccess &spot, double distance, TexelRay &ray) {
    const Vec3 n = unit({spot.wNorm[0], spot.wNorm[1], spot.wNorm[2]});
    if (n == Vec3{0, 0, 0})
        return false; // a polygon without area points nowhere
    for (size_t k = 0; k < 3; ++k) {
        ray.origin[k] = spot.wPos[k] + distance * n[k];
        ray.direction[k] = -n[k];
    }
    ray.length = 2.0 * distance;
    return true;
}

// From the cage's point through the low mesh's point, as far again beyond it.
bool cageRay(const LWShaderAccess &spot, const Vec3 &cagePoint, TexelRay &ray) {
    const Vec3 d{spot.wPos[0] - cagePoint[0], spot.wPos[1] - cagePoint[1],
                 spot.wPos[2] - cagePoint[2]};
    const double length = std::sqrt(dot(d, d));
    // Negated so that a NaN length is turned away along with 0.
    if (!(length > 0.0))
        return false; // a cage point on the surface gives no direction to look in
    ray.origin = cagePoint;
    ray.direction = {d[0] / length, d[1] / length, d[2] / length};
    ray.length = 2.0 * length;
    return true;
}

// The high mesh's smooth normal at a hit, world space, unit, as its spot
// builders would give a spot there (the polygon's face normal where the
// corners cancel), from the corners' normals found once for the mesh: a hit
// costs three look-ups instead of the neighbourhoods of three points.
class HitNormals {
public:
    // The mesh and its corner normals are held by reference and must outlive this object.
    HitNormals(const WorldMesh &mesh, const CornerNormals &corners)
        : mesh_(mesh), corners_(corners), normalToWorld_(transposed(mesh.objectFromWorld)) {}

    Vec3 at(const RayHit &hit) const {
        const FanTriangle &ft = mesh_.triangles[static_cast<size_t>(hit.triangle)];
        const size_t p = static_cast<size_t>(ft.polygon);
        const size_t corner1 = static_cast<size_t>(ft.corner1);
        const Vec3 &n0 = corners_.at(p, 0);
        const Vec3 &n1 = corners_.at(p, corner1);
        const Vec3 &n2 = corners_.at(p, corner1 + 1);
        // The fan's triangles share the polygon's corner 0, which takes the weight that u and v
        // leave: u = 0.25 and v = 0.25 weigh corner 0 by 0.5 and the other two by 0.25 each.
        const double w0 = 1.0 - hit.u - hit.v;
        Vec3 sum;
        for (size_t k = 0; k < 3; ++k)
            sum[k] = w0 * n0[k] + hit.u * n1[k] + hit.v * n2[k];
        // The corner normals are blended in object space and turned to the world once, after the
        // sum; unit() then removes the scale that the blend and the matrix bring in.
        const Vec3 n = unit(mul(normalToWorld_, sum));
        return n == Vec3{0, 0, 0} ? mesh_.faceNormals[p] : n;
    }

private:
    const WorldMesh &mesh_;
    const CornerNormals &corners_;
    Mat3 normalToWorld_; // normals follow the inverse transpose
};

} // namespace

RenderImage ProjectionReport::missMask() const {
    RenderImage mask(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const size_t i =
                static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x);
            // A texel without rays lies outside the layout and keeps the pixel the new image gave
            // it. Skipping it also keeps the division below from dividing by 0.
            if (rays[i] == 0)
                continue;
            float *m = mask.at(x, y);
            // One miss in four rays gives a grey of 0.25.
            m[0] = m[1] = m[2] = misses[i] == rays[i]
                                     ? 1.0f
                                     : static_cast<float>(static_cast<double>(misses[i]) / rays[i]);
            m[3] = 1.0f;
        }
    return mask;
}

double meshesDiagonal(const Object &low, const Object &high, double time) {
    Vec3 lo, hi;
    if (!meshesBox(low, high, time, lo, hi))
        return 0.0; // no points at all
    const Vec3 diagonal{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    return std::sqrt(dot(diagonal, diagonal));
}

double defaultProjectionDistance(const Object &low, const Object &high, double time) {
    return kDefaultDistanceShare * meshesDiagonal(low, high, time);
}

// A diagonal of 2 gives a reach of 512; Embree's bound takes over only for diagonals above about
// 7e15. Meshes without points have a reach of 0.
double projectionReach(const Object &low, const Object &high, double time) {
    return std::min(kReachPerSize * meshesDiagonal(low, high, time), kEmbreeLargest);
}

void checkProjectionReach(const Object &low, const Object &high, double time,
                          const ProjectionSettings &projection) {
    // For a reach of 1234.5678 the unit is 10^(3 - 5) = 0.01 and the figure shown 1234.56. The
    // floor of 1e-300 keeps log10 finite when the reach is 0.
    const double reach = projectionReach(low, high, time);
    // Told to six digits, rounded down so that the figure itself works.
    const double unit = std::pow(10.0, std::floor(std::log10(std::max(reach, 1e-300))) - 5);
    const double shown = std::floor(reach / unit) * unit;
    const auto why = [&] {
        char text[300];
        std::snprintf(text, sizeof text,
                      "the largest that works here is %.6g (%g times the %.6g diagonal of the "
                      "meshes' bounds: further out, the single precision a ray is held in "
                      "cannot place its start)",
                      shown, kReachPerSize, meshesDiagonal(low, high, time));
        return std::string(text);
    };
    // Without a cage only a distance that was asked for is compared; the default is 0.02 of the
    // diagonal, against a reach of up to 256 times it. A negative or NaN distance passes here, and
    // ProjectedBake's constructor turns it away before it calls this check.
    if (projection.cage.empty()) {
        if (projection.distance && *projection.distance > reach) {
            char text[100];
            std::snprintf(text, sizeof text, "the projection distance %.6g is too far out: ",
                          *projection.distance);
            throw std::runtime_error(text + why());
        }
        return;
    }
    Vec3 lo, hi;
    if (!meshesBox(low, high, time, lo, hi))
        return;
    // Cage points are in the low object's space, so they are placed by its matrix and position
    // before they are measured, just as the constructor places them for the rays.
    const Mat3 worldFromObject = low.motion.objectToWorld();
    const Vec3 at = low.motion.positionAt(time);
    for (size_t i = 0; i < projection.cage.size(); ++i) {
        const Vec3 w = mul(worldFromObject, widen(projection.cage[i]));
        // How far the point lies outside the box.
        double squared = 0.0;
        for (size_t k = 0; k < 3; ++k) {
            const double c = w[k] + at[k];
            // On an axis where the box spans 0 to 1, a coordinate of -2 is 2 out, 3 is also 2 out,
            // and 0.5 counts as 0. A point inside the box is therefore 0 away, however large the
            // box.
            const double out = c < lo[k] ? lo[k] - c : c > hi[k] ? c - hi[k] : 0.0;
            squared += out * out;
        }
        const double away = std::sqrt(squared);
        // Negated so that a cage point with a NaN distance is refused too.
        if (!(away <= reach)) {
            char text[120];
            std::snprintf(text, sizeof text, "the cage's point %zu lies %.6g out from the meshes: ",
                          i + 1, away);
            throw std::runtime_error(text + why());
        }
    }
}

// Meshes without points have a diagonal of 0, so for them the answer is no at any positive
// distance.
bool largerDistanceMayHelp(double distance, const Object &low, const Object &high, double time) {
    return distance < meshesDiagonal(low, high, time);
}

// The hook inside `bake` holds a raw pointer to this struct, which therefore stays at one heap
// address for the life of the ProjectedBake. Member order matters: members are destroyed last to
// first, so the bake goes before the data its hook reads, and highNormals before the target whose
// mesh it refers to.
struct ProjectedBake::Impl {
    double distance = 0.0;
    int size = 0;
    std::unique_ptr<RayScene> target;
    std::unique_ptr<HitNormals> highNormals;
    // Indexed by the low mesh's point numbers; empty without a cage.
    std::vector<Vec3> cageWorld;
    // Two counts per texel, each written by the one thread that shades all
    // of the texel's samples.
    std::vector<std::uint16_t> rays, misses;
    std::unique_ptr<ObjectBake> bake;
};

ProjectedBake::ProjectedBake(Scene &scene, Object &low, Object &high, int size,
                             const ProjectionSettings &projection, const RenderSettings &settings)
    : impl_(std::make_unique<Impl>()) {
    Impl &b = *impl_;
    b.size = size;
    // Checked before the size is squared for the per-texel counts below.
    if (size <= 0 || size > kMaxBakeSize)
        throw std::runtime_error("the map size must be between 1 and " +
                                 std::to_string(kMaxBakeSize));
    const bool withCage = !projection.cage.empty();
    // The hook looks up cage points by the low mesh's point numbers, so the two counts must agree.
    // The layers are tested first, so that mesh() is not asked of an object without any.
    if (withCage &&
        (low.layers.empty() || projection.cage.size() != low.mesh().basePositions.size()))
        throw std::runtime_error(
            "the cage has " + std::to_string(projection.cage.size()) + " points where object \"" +
            low.name + "\" has " +
            std::to_string(low.layers.empty() ? 0 : low.mesh().basePositions.size()));
    if (!withCage) {
        b.distance = projection.distance ? *projection.distance
                                         : defaultProjectionDistance(low, high, scene.time);
        // This also catches the default distance of meshes whose box has no size, which is 0.
        if (!(b.distance > 0.0) || !std::isfinite(b.distance))
            throw std::runtime_error("the projection distance must be positive and finite");
    }
    checkProjectionReach(low, high, scene.time, projection);

    // The rays meet the high mesh alone, whatever else the scene holds.
    b.target = std::make_unique<RayScene>(scene, &high);
    b.target->update(scene.time);
    const int highMesh = b.target->meshOf(&high);
    if (highMesh < 0)
        throw std::runtime_error("object \"" + high.name + "\" has no polygons to project");
    // The normals refer to a mesh held by the target, so the target must not be replaced while
    // they are in use.
    b.highNormals =
        std::make_unique<HitNormals>(b.target->meshes()[static_cast<size_t>(highMesh)],
                                     b.target->keepCornerNormals(highMesh, settings.threads));

    // The cage in the world, as the low object is placed.
    if (withCage) {
        // Done once here, so that a texel only has to blend points already in the world.
        const Mat3 worldFromObject = low.motion.objectToWorld();
        const Vec3 at = low.motion.positionAt(scene.time);
        b.cageWorld.reserve(projection.cage.size());
        for (const Vec3f &p : projection.cage) {
            const Vec3 w = mul(worldFromObject, widen(p));
            b.cageWorld.push_back({w[0] + at[0], w[1] + at[1], w[2] + at[2]});
        }
    }

    const Mesh &lowMesh = low.mesh();
    const size_t texelCount = static_cast<size_t>(size) * static_cast<size_t>(size);
    b.rays.assign(texelCount, 0);
    b.misses.assign(texelCount, 0);
    // The hook outlives this constructor. It reaches the counts, the target and the cage through
    // the Impl, and the low mesh by reference, so `low` must keep that mesh for as long as the
    // bake is used.
    Impl *held = &b;
    const double distance = b.distance;
    const BakeSpotHook project = [held, withCage, distance, size, &lowMesh](const UVTexel &texel,
                                                                            LWShaderAccess &spot) {
        const size_t at =
            static_cast<size_t>(texel.y) * static_cast<size_t>(size) + static_cast<size_t>(texel.x);
        ++held->rays[at];
        // Counting the miss up front lets each early return below, for want of a direction or of a
        // hit, leave the right count; only a hit takes it back.
        ++held->misses[at]; // until the ray meets the high mesh
        TexelRay ray;
        if (withCage) {
            const Polygon &poly = lowMesh.polygons[static_cast<size_t>(texel.polygon)];
            thread_local std::vector<double> weights; // one list per thread, not per texel
            // The texel's weights over its polygon's corners blend the cage's points into the one
            // that belongs to this sample.
            texel.weightsInto(weights, poly.vertices.size());
            Vec3 c{0, 0, 0};
            for (size_t i = 0; i < poly.vertices.size(); ++i)
                for (size_t k = 0; k < 3; ++k)
                    c[k] += weights[i] * held->cageWorld[static_cast<size_t>(poly.vertices[i])][k];
            if (!cageRay(spot, c, ray))
                return;
        } else if (!normalRay(spot, distance, ray)) {
            return;
        }
        // The direction has unit length, so the limits 0 and ray.length are distances in the
        // world.
        const auto hit = held->target->intersect(ray.origin, ray.direction, 0.0, ray.length);
        if (!hit)
            return; // the spot keeps the low mesh's own normal
        const Vec3 n = held->highNormals->at(*hit);
        // Both normals of the spot are replaced, so that a shader reading either one gets the high
        // mesh's.
        store(n, spot.wNorm);
        store(n, spot.wNorm0);
        --held->misses[at];
    };
    b.bake = std::make_unique<ObjectBake>(scene, low, size, settings, project);
}

ProjectedBake::~ProjectedBake() = default;

ObjectBake &ProjectedBake::bake() {
    return *impl_->bake;
}

const std::vector<std::uint16_t> &ProjectedBake::rays() const {
    return impl_->rays;
}

const std::vector<std::uint16_t> &ProjectedBake::misses() const {
    return impl_->misses;
}

// Works on copies of the counts, so it can be called again; between two parts of a bake it covers
// the texels shaded so far.
ProjectionReport ProjectedBake::report() const {
    return projectionReport(impl_->distance, impl_->size, impl_->rays, impl_->misses);
}

// Both lists must be equally long, as one index reads both. Rays of 4, 4, 4, 0 with misses of 4,
// 1, 0, 0 give 3 texels, 1 missed and 1 partly missed. The lists are moved into the report only
// after the count.
ProjectionReport projectionReport(double distance, int size, std::vector<std::uint16_t> rays,
                                  std::vector<std::uint16_t> misses) {
    ProjectionReport report;
    report.distance = distance;
    report.size = size;
    for (size_t i = 0; i < rays.size(); ++i) {
        if (rays[i] == 0)
            continue;
        ++report.texels;
        if (misses[i] == rays[i])
            ++report.missed;
        else if (misses[i] > 0)
            ++report.partlyMissed;
    }
    report.rays = std::move(rays);
    report.misses = std::move(misses);
    return report;
}

RenderImage bakeProjected(Scene &scene, Object &low, Object &high, int size,
                          const ProjectionSettings &projection, const RenderSettings &settings,
                          ProjectionReport *report, InputRange *range) {
    ProjectedBake bake(scene, low, high, size, projection, settings);
    RenderImage image = blankImage(size, size, settings.threads);
    bake.bake().shade(0, bake.bake().texels(), image, range);
    // Padding comes after the whole texel list is shaded, since it spreads finished texels. The
    // report is drawn from the ray counts, not the image, so padded texels do not enter it.
    padBake(image, low.mesh(), settings.padding, settings.paddingMode, settings.threads);
    if (report)
        *report = bake.report();
    return image;
}

} // namespace hostsim
