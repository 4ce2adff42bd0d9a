// The projection bake: the normals of a detailed mesh ("high"), baked into
// the UV layout of a low-polygon mesh ("low"), as artists bake a sculpt onto
// the mesh they animate.
//
// Every texel of the low mesh's UV layout is the bake's own spot on the low
// mesh (its object, transforms and rest-pose point). From that point a ray
// looks for the high mesh: it starts at the point pushed out along the low
// mesh's interpolated normal by the distance D and runs back through the
// surface to D beyond it, or, with a cage (a copy of the low mesh with its
// points moved outwards), it starts at the cage's point and runs through the
// low mesh's point as far again. The first surface of the high mesh it meets
// gives the spot its shading normal: the high mesh's own smoothed normal
// there, so that "Create normal map" encodes the high mesh's normal in the
// low mesh's object space. A ray that meets nothing leaves the low mesh's
// normal. A supersampled bake casts one ray per sample, from the sample's
// own place on the low mesh; a texel counts as missed when all of its rays
// miss.
#ifndef HOSTSIM_RENDER_PROJECTION_BAKE_H
#define HOSTSIM_RENDER_PROJECTION_BAKE_H

#include <cstdint>
#include <optional>
#include <vector>

#include "hostsim/render/renderer.h"
#include "hostsim/scene/scene.h"

namespace hostsim {

struct ProjectionSettings {
    std::optional<double> distance; // none: defaultProjectionDistance
    std::vector<Vec3f> cage;        // per point of the low mesh, its object space; empty: none
};

struct ProjectionReport {
    double distance = 0.0; // the D the rays used (0 with a cage)
    long texels = 0;       // texels of the low mesh's UV layout
    long missed = 0;       // of those, the ones whose every ray met nothing
    long partlyMissed = 0; // and the ones where some of the rays met nothing
    int size = 0;
    // Per texel, rows from the top: the rays cast (0 outside the layout),
    // and of those the ones that met nothing.
    std::vector<std::uint16_t> rays, misses;

    // size x size: grey and opaque with the share of the texel's rays that
    // missed (white: all, black: none), transparent outside the layout. Not
    // padded.
    RenderImage missMask() const;
};

// The share of the meshes' size that the default distance is.
constexpr double kDefaultDistanceShare = 0.02;

// kDefaultDistanceShare of the diagonal of the box around both meshes in
// the world (rest pose, placed at `time`).
double defaultProjectionDistance(const Object &low, const Object &high, double time);

// The diagonal of that box (0 without points).
double meshesDiagonal(const Object &low, const Object &high, double time);

// How far out a ray may start: Embree holds a ray in single precision, so
// a start at R from the meshes is placed only to within about R / 2^23. At
// kReachPerSize times the meshes' diagonal that is 1/32768 of it, and the
// normals baked differ from those of a near start by under a tenth of a
// degree; further out the hits drift (0.6 degrees at 4096 times), then
// miss (every ray at 2^31 times), and past 1.8e18 Embree refuses the ray.
constexpr double kReachPerSize = 256.0;
double projectionReach(const Object &low, const Object &high, double time);

// Throws std::runtime_error when the distance, or a cage point (the world
// position of the low object's points), is further out than
// projectionReach allows, saying the largest that works.
void checkProjectionReach(const Object &low, const Object &high, double time,
                          const ProjectionSettings &projection);

// Whether a larger distance could reach more: only while it is shorter than
// the meshes' own size (a ray from further out already starts beyond them).
bool largerDistanceMayHelp(double distance, const Object &low, const Object &high, double time);

// Bakes `high`'s normals into `low`'s UV layout as bakeObject bakes `low`
// (same settings, padding and shaders), both meshes in the pose the scene
// holds (the bake command clears deformed poses first). Throws
// std::runtime_error for a distance that is not positive and finite, a
// distance or cage beyond checkProjectionReach, a cage whose point count is
// not the low mesh's, or a high object without polygons, besides what
// bakeObject throws.
RenderImage bakeProjected(Scene &scene, Object &low, Object &high, int size,
                          const ProjectionSettings &projection, const RenderSettings &settings,
                          ProjectionReport *report = nullptr, InputRange *range = nullptr);

// The same bake in parts, for a bake shared out between processes: made as
// bakeProjected starts (same checks), its bake() shades parts of the texel
// list, and each texel's outcome is kept for the report.
class ProjectedBake {
public:
    ProjectedBake(Scene &scene, Object &low, Object &high, int size,
                  const ProjectionSettings &projection, const RenderSettings &settings);
    ~ProjectedBake();
    ProjectedBake(const ProjectedBake &) = delete;
    ProjectedBake &operator=(const ProjectedBake &) = delete;

    ObjectBake &bake();
    // Per texel, rows from the top: the rays cast and those that missed,
    // which the report counts.
    const std::vector<std::uint16_t> &rays() const;
    const std::vector<std::uint16_t> &misses() const;
    ProjectionReport report() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The report of a bake of `size` from its texels' counts of rays and misses.
ProjectionReport projectionReport(double distance, int size, std::vector<std::uint16_t> rays,
                                  std::vector<std::uint16_t> misses);

} // namespace hostsim

#endif
