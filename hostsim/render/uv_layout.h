// The UV layout of a bake as texels: which fan triangle of which polygon
// each covered texel centre lies in, and where in it.
#ifndef HOSTSIM_RENDER_UV_LAYOUT_H
#define HOSTSIM_RENDER_UV_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "hostsim/scene/scene.h"

namespace hostsim {

// A texel covered by a polygon of the UV layout: the texel centre's
// barycentric coordinates in one fan triangle of the polygon (vertices 0,
// triangle + 1 and triangle + 2). Kept without a list of its own, since a
// large map has millions of them.
struct UVTexel {
    int x = 0, y = 0;
    int polygon = -1;
    int triangle = 0;
    double b0 = 0, b1 = 0, b2 = 0;

    // The weights on the polygon's vertices, one per vertex (in place, so a
    // loop over texels reuses one list).
    void weightsInto(std::vector<double> &weights, std::size_t polygonSize) const;
};

// Every texel of a size x size map whose centre lies in a polygon of the
// mesh's UV layout, (u, v) = (0, 0) at the bottom left of the image. Where
// polygons overlap in UV the later one wins. Polygons without UVs are
// skipped.
//
// The list is in the order in which one pass over the polygons' fan
// triangles meets the texels: by the first triangle that covers a texel,
// then row by row. A shader that draws from a sequence shared by every spot
// sees the same draws in a bake on one thread whatever the layout's own
// threads did.
//
// Held as eight bytes a texel (where it lies and the triangle it belongs
// to); texel(i) works the rest out again, to the bit, when it is asked for.
class UVLayout {
public:
    // Made on `threads` workers (0: all cores). Throws std::length_error
    // for more fan triangles than the layout can number.
    UVLayout(const Mesh &mesh, int size, int threads = 0);

    std::size_t size() const { return count_; }
    UVTexel texel(std::size_t i) const;
    int mapSize() const { return size_; }

    // One fan triangle 0, i, i + 1 of a polygon in texel coordinates (y
    // down), with the texels its bounding box spans.
    struct Triangle {
        int polygon = 0, triangle = 0;
        double tx[3], ty[3];
        double area = 0.0;
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;

        // Whether the centre of texel (x, y) lies in the triangle, with its
        // barycentric coordinates.
        bool covers(int x, int y, double &b0, double &b1, double &b2) const {
            return coversPoint(x + 0.5, y + 0.5, b0, b1, b2);
        }

        // The same for any point (cx, cy) of the map, in texels.
        bool coversPoint(double cx, double cy, double &b0, double &b1, double &b2) const {
            b1 = ((cx - tx[0]) * (ty[2] - ty[0]) - (tx[2] - tx[0]) * (cy - ty[0])) / area;
            b2 = ((tx[1] - tx[0]) * (cy - ty[0]) - (cx - tx[0]) * (ty[1] - ty[0])) / area;
            b0 = 1.0 - b1 - b2;
            const double slack = -1e-9; // texels on a shared edge belong to one side
            return !(b0 < slack || b1 < slack || b2 < slack);
        }
    };

    // A texel of the list: y * size + x, and the index of its triangle.
    struct Entry {
        std::uint32_t at, triangle;
    };

    // The fan triangles that reach the map, in the layout's order.
    const std::vector<Triangle> &triangles() const { return triangles_; }

private:
    int size_ = 0;
    std::vector<Triangle> triangles_;
    std::unique_ptr<Entry[]> entries_; // written once each, by the threads that made them
    std::size_t count_ = 0;
};

} // namespace hostsim

#endif
