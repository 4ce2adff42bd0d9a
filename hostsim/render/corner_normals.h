// The host's smooth normal at every corner of a mesh's polygons, worked out
// once for a caller that would otherwise sum the same neighbourhoods over
// and over: a bake, which shades nearly every polygon many times, and the
// projection bake's hits on the detailed mesh.
#ifndef HOSTSIM_RENDER_CORNER_NORMALS_H
#define HOSTSIM_RENDER_CORNER_NORMALS_H

#include <cstddef>
#include <memory>
#include <vector>

#include "hostsim/scene/scene.h"

namespace hostsim {

class SpotBuilder;

// Object space, unit: each polygon's corners as the spot builder of the
// polygon's own surface sums them (SpotBuilder::vertexNormal), to the bit.
// Immutable once made; may be read from several threads at once.
class CornerNormals {
public:
    // builderOf[p] is the index in `builders` of polygon p's builder. Made
    // on `threads` workers (0: all cores).
    CornerNormals(const Mesh &mesh, const std::vector<std::unique_ptr<SpotBuilder>> &builders,
                  const std::vector<int> &builderOf, int threads);

    // Polygon p's corner i. Both must be in range.
    const Vec3 &at(std::size_t p, std::size_t i) const { return normals_[first_[p] + i]; }
    // Whether the table holds corner i of polygon p as `builder` sums it.
    bool holds(const SpotBuilder *builder, int p, int i) const {
        if (p < 0 || static_cast<std::size_t>(p) >= made_.size() || i < 0)
            return false;
        const auto polygon = static_cast<std::size_t>(p);
        return made_[polygon] == builder &&
               static_cast<std::size_t>(i) < first_[polygon + 1] - first_[polygon];
    }

private:
    std::vector<std::size_t> first_;        // per polygon, its first corner; then the total
    std::vector<const SpotBuilder *> made_; // per polygon, the builder its corners come from
    std::unique_ptr<Vec3[]> normals_;       // filled on the threads, each corner once
};

} // namespace hostsim

#endif
