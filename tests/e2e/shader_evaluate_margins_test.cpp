// Normal mapping at the margins, through the built module: a spot on a
// polygon too small for a tangent frame is still shaded, and a mode value
// that the panel never offers shades as normal mapping.
#include "tests/e2e/shader_fixture.h"

using namespace shadertest;

namespace {

void setBoth(LWShaderAccess &a, const Vec3 &wNorm, const Vec3 &wNorm0) {
    for (int k = 0; k < 3; ++k) {
        a.wNorm[k] = wNorm[k];
        a.wNorm0[k] = wNorm0[k];
    }
}

// A quad facing +z with a two-point polygon lying along its edge 1-2; both
// on the surface "Quad" of the object "quad", undeformed, unplaced.
hostsim::Object &addQuadWithSegment(hostsim::Scene &scene) {
    hostsim::Object &object = scene.addObject("quad");
    hostsim::Mesh &mesh = object.mesh();
    mesh.basePositions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    hostsim::Polygon quad, segment;
    quad.vertices = {0, 1, 2, 3};
    segment.vertices = {1, 2};
    quad.surface = segment.surface = "Quad";
    mesh.polygons = {quad, segment};
    return object;
}

} // namespace

using ShaderEvaluateMargins = ShaderHost;

TEST_F(ShaderEvaluateMargins, TwoPointPolygonIsShadedThroughItsSmoothedNormalsAlone) {
    // The segment has no face normal and no edge frame: the map normal
    // reaches the result only along the smoothed normal, which exists when
    // the angle is wide enough to take in the quad (a zero normal passes
    // any negative cosine). Without it the mapped normal is zero and only
    // the unmapped share of the blend is left.
    hostsim::Object &object = addQuadWithSegment(scene());
    hostsim::Surface &surface = addSurface("quad", "Quad");
    auto slot = addShaderTo(surface);
    attachConstantMap(*slot, {0.5, 0.5, 1.0}); // map normal +z

    struct Case {
        const char *name;
        double smoothingAngle, percent;
        Vec3 wNorm0, wNorm;
    };
    const Case cases[] = {
        {"the quad smooths into the segment", 2.0, 100, {0, 0, 1}, {0, 0, 1}},
        {"nothing to smooth with", 1.0, 50, {0.5, 0, 0}, {1, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        surface.smoothingAngle = c.smoothingAngle;
        setPercent(*slot, c.percent);
        ASSERT_EQ(hostsim::initShaders(scene(), 0), "");
        hostsim::SpotBuilder spots(object, &surface);
        LWShaderAccess a = spots.build({1, {0.5, 0.5}});
        // The host's own normals of a segment are whatever it makes of
        // them; these are known ones, facing away from the map's +z.
        setBoth(a, {1, 0, 0}, {1, 0, 0});
        for (int k = 0; k < 3; ++k)
            a.gNorm[k] = k == 2 ? 1.0 : 0.0;
        slot->evaluate(a);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(a.wNorm0[k], c.wNorm0[k], 1e-12) << k;
            EXPECT_NEAR(a.wNorm[k], c.wNorm[k], 1e-12) << k;
        }
    }
}

TEST_F(ShaderEvaluateMargins, EveryModeButZeroShadesAsNormalMapping) {
    hostsim::Object &strip = addStrip(2);
    hostsim::Surface &surface = addSurface();
    surface.smoothingAngle = 0.5;
    auto slot = addShaderTo(surface);
    attachConstantMap(*slot, {0.7, 0.4, 0.8});
    hostsim::Panel &panel = panelOf(*slot);
    hostsim::SpotBuilder spots(strip, &surface);
    const LWShaderAccess base = [&] {
        LWShaderAccess a = spots.build({1, {0.1, 0.2, 0.3, 0.4}});
        setBoth(a, {0, 0.6, 0.8}, {0, 0, 1});
        for (int k = 0; k < 3; ++k)
            a.color[k] = 0.25;
        return a;
    }();
    auto shadeWithMode = [&](int mode) {
        EXPECT_EQ(panel.set(panel.instance, kModeId, &mode), LWXPRC_DFLT);
        LWShaderAccess a = base;
        slot->evaluate(a);
        return a;
    };
    const LWShaderAccess mapped = shadeWithMode(1);
    ASSERT_NE(std::memcmp(&mapped, &base, sizeof base), 0);
    for (int mode : {2, 7, -1}) {
        SCOPED_TRACE(mode);
        const LWShaderAccess a = shadeWithMode(mode);
        EXPECT_EQ(std::memcmp(&a, &mapped, sizeof a), 0);
    }
}
