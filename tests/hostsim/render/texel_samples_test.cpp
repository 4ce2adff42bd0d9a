// Where a supersampled bake's samples land: each point of the map on the
// polygon under it, by the layout's rule (the later polygon wins where two
// overlap), with weights that give the point back, and nowhere off the
// layout.
#include <gtest/gtest.h>

#include "hostsim/render/texel_samples.h"

using namespace hostsim;

namespace {

void addQuad(Mesh &mesh, std::vector<std::array<float, 2>> uvs) {
    Polygon p;
    for (size_t i = 0; i < uvs.size(); ++i)
        p.vertices.push_back(static_cast<int>(i));
    p.uvs = std::move(uvs);
    mesh.polygons.push_back(p);
}

} // namespace

TEST(RenderTexelSamples, APointFindsThePolygonUnderItAndItsPlaceThere) {
    Mesh mesh;
    mesh.basePositions.assign(4, Vec3f{0, 0, 0});
    addQuad(mesh, {{0, 0}, {0.5f, 0}, {0.5f, 0.75f}, {0, 0.75f}}); // left
    addQuad(mesh, {{0.5f, 0}, {1, 0}, {1, 0.75f}, {0.5f, 0.75f}}); // right, across an edge
    addQuad(mesh, {{0.1f, 0.1f}, {0.3f, 0.1f}, {0.1f, 0.3f}});     // on top of the left one
    const int size = 8;
    const UVLayout layout(mesh, size);
    const TexelSampleFinder finder(layout);
    struct Case {
        double u, v;
        int polygon; // -1: off the layout
    };
    const Case cases[] = {
        {0.125, 0.5, 0}, {0.49, 0.02, 0}, {0.51, 0.02, 1},
        {0.9, 0.7, 1},   {0.15, 0.15, 2}, // the later polygon wins
        {0.3, 0.9, -1},  {1.2, 0.5, -1},  {-0.1, 0.5, -1},
    };
    for (const Case &c : cases) {
        const double px = c.u * size, py = (1.0 - c.v) * size;
        UVTexel t;
        const bool found = finder.find(px, py, t);
        ASSERT_EQ(found, c.polygon >= 0) << c.u << "," << c.v;
        if (!found)
            continue;
        EXPECT_EQ(t.polygon, c.polygon) << c.u << "," << c.v;
        const Polygon &poly = mesh.polygons[static_cast<size_t>(t.polygon)];
        std::vector<double> w;
        t.weightsInto(w, poly.vertices.size());
        double u = 0, v = 0;
        for (size_t i = 0; i < w.size(); ++i) {
            EXPECT_GE(w[i], -1e-9);
            u += w[i] * poly.uvs[i][0];
            v += w[i] * poly.uvs[i][1];
        }
        EXPECT_NEAR(u, c.u, 1e-6) << c.u << "," << c.v;
        EXPECT_NEAR(v, c.v, 1e-6) << c.u << "," << c.v;
    }
}
