/*
 * Builds a flat table of corner normals: a serial pass lays out offsets and builders, then threads
 * fill the slots.
 */
#include "hostsim/render/corner_normals.h"

#include "hostsim/base/parallel.h"
#include "hostsim/render/spot_builder.h"

namespace hostsim {

CornerNormals::CornerNormals(const Mesh &mesh,
                             const std::vector<std::unique_ptr<SpotBuilder>> &builders,
                             const std::vector<int> &builderOf, int threads) {
    const std::vector<Polygon> &polygons = mesh.polygons;
    first_.assign(polygons.size() + 1, 0);
    made_.resize(polygons.size());
    for (size_t p = 0; p < polygons.size(); ++p) {
        // Running total: polygons of 3 and 4 corners give 0, 3, 7.
        first_[p + 1] = first_[p] + polygons[p].vertices.size();
        made_[p] = builders.at(static_cast<size_t>(builderOf.at(p))).get();
    }
    normals_.reset(new Vec3[first_.back()]);
    // Each polygon writes only its own range of slots, so the workers need no lock, but the
    // offsets must be complete first.
    parallelChunks(polygons.size(), 1024, threads, [&](size_t begin, size_t end) {
        for (size_t p = begin; p != end; ++p)
            for (size_t i = 0; i < polygons[p].vertices.size(); ++i)
                normals_[first_[p] + i] =
                    made_[p]->vertexNormal(static_cast<int>(p), static_cast<int>(i));
    });
}

} // namespace hostsim
