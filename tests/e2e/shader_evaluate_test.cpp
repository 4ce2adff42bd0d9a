// The shading evaluation through the built module: what each mode writes into
// the access record, what it leaves alone, and that a map made by the shader
// itself follows a mesh when it bends.
#include "tests/e2e/shader_fixture.h"

#include <array>

using namespace shadertest;

namespace {

// The offset of the first byte in which two records differ, or -1: for
// "nothing else changed".
long firstDifference(const LWShaderAccess &a, const LWShaderAccess &b) {
    const auto *p = reinterpret_cast<const unsigned char *>(&a);
    const auto *q = reinterpret_cast<const unsigned char *>(&b);
    for (size_t i = 0; i < sizeof a; ++i)
        if (p[i] != q[i])
            return long(i);
    return -1;
}

void setNormals(LWShaderAccess &a, const Vec3 &wNorm, const Vec3 &wNorm0) {
    for (int k = 0; k < 3; ++k) {
        a.wNorm[k] = wNorm[k];
        a.wNorm0[k] = wNorm0[k];
    }
}

Vec3 cross3(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

constexpr std::array<double, 4> kCentre = {0.25, 0.25, 0.25, 0.25};

std::vector<double> quadWeights(double s, double t) {
    return {(1 - s) * (1 - t), s * (1 - t), s * t, (1 - s) * t};
}

} // namespace

using ShaderEvaluate = ShaderHost;

TEST_F(ShaderEvaluate, CreateMapModeEncodesTheObjectSpaceNormalAndTouchesNothingElse) {
    hostsim::Object &strip = addStrip(1);
    hostsim::Surface &surface = addSurface();
    auto slot = addShaderTo(surface); // no texture on the parameter
    setMode(*slot, 0);

    struct Case {
        const char *name;
        bool polygon, object;
        double headingDegrees;
        Vec3 expected;
    };
    const Case cases[] = {
        {"on a polygon", true, true, 0, {0.5, 0.5, 1.0}},
        {"without a polygon", false, true, 0, {0.5, 0.5, 1.0}},
        {"without an object or mesh", false, false, 0, {0.5, 0.5, 1.0}},
        // Heading 90 turns object +x to world -z, so world +z is object -x.
        {"rotated object", true, true, 90, {0.0, 0.5, 0.5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        strip.motion.rotation = {c.headingDegrees, 0, 0};
        hostsim::SpotBuilder spots(strip, &surface);
        LWShaderAccess a = spots.build({0, {kCentre.begin(), kCentre.end()}});
        setNormals(a, {0, 0, 2}, {0.3, 0.4, 0.5});
        if (!c.polygon)
            a.polygon = nullptr;
        if (!c.object)
            a.objID = nullptr;
        LWShaderAccess expected = a;
        for (int k = 0; k < 3; ++k)
            expected.color[k] = c.expected[k];
        slot->evaluate(a);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(a.color[k], c.expected[k], 1e-12) << k;
        for (int k = 0; k < 3; ++k)
            a.color[k] = expected.color[k];
        EXPECT_EQ(firstDifference(a, expected), -1);
    }
}

TEST_F(ShaderEvaluate, NormalMappingLeavesTheRecordUntouchedForEachMissingInput) {
    hostsim::Object &strip = addStrip(1);
    hostsim::Object &empty = scene().addObject("no mesh");
    empty.layers.clear(); // the host gives no mesh info for it
    hostsim::Surface &surface = addSurface();
    auto slot = addShaderTo(surface);
    hostsim::SpotBuilder spots(strip, &surface);
    const LWShaderAccess base = [&] {
        LWShaderAccess a = spots.build({0, {kCentre.begin(), kCentre.end()}});
        setNormals(a, {0, 0.6, 0.8}, {0, 0, 1});
        return a;
    }();

    auto check = [&](const char *what) {
        SCOPED_TRACE(what);
        LWShaderAccess a = base;
        slot->evaluate(a);
        EXPECT_EQ(firstDifference(a, base), -1);
    };
    check("no texture on the parameter");

    attachConstantMap(*slot, {1.0, 0.5, 0.5});
    {
        // The same spot does change once every input is there.
        LWShaderAccess a = base;
        slot->evaluate(a);
        ASSERT_NE(firstDifference(a, base), -1);
    }
    {
        LWShaderAccess a = base;
        a.polygon = nullptr;
        const LWShaderAccess before = a;
        slot->evaluate(a);
        EXPECT_EQ(firstDifference(a, before), -1) << "null polygon";
    }
    {
        LWShaderAccess a = base;
        a.objID = empty.id();
        const LWShaderAccess before = a;
        slot->evaluate(a);
        EXPECT_EQ(firstDifference(a, before), -1) << "no mesh info";
    }
    for (const char *service : {LWITEMINFO_GLOBAL, LWOBJECTINFO_GLOBAL, LWSURFACEFUNCS_GLOBAL}) {
        host.withhold(service);
        hostsim::activateShaderHandler(*module); // the activation fetches the services again
        check(service);
        host.restore(service);
        hostsim::activateShaderHandler(*module);
    }
}

TEST_F(ShaderEvaluate, UndeformedFlatPolygonPassesTheMapNormalThrough) {
    // One quad facing n, identity transforms, the same pose rest and deformed:
    // the map normal (0, 0, 1) comes out as it went in, whatever way the
    // polygon faces and whatever the incoming normals were.
    const Vec3 facings[] = {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}, {1, 2, 3}, {-2, 1, -1}};
    hostsim::Object &object = scene().addObject("quad");
    hostsim::Surface &surface = addSurface("quad", "Quad");
    auto slot = addShaderTo(surface);
    attachConstantMap(*slot, {0.5, 0.5, 1.0});
    for (const Vec3 &facing : facings) {
        const Vec3 n = unit(facing);
        SCOPED_TRACE(::testing::Message() << n[0] << " " << n[1] << " " << n[2]);
        // An orthonormal u, v with u x v = n.
        const Vec3 helper = std::fabs(n[0]) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        const Vec3 u = unit(cross3(helper, n));
        const Vec3 v = cross3(n, u);
        hostsim::Mesh &mesh = object.mesh();
        mesh.basePositions.clear();
        for (auto [a, b] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
            mesh.basePositions.push_back({float(a * u[0] + b * v[0]), float(a * u[1] + b * v[1]),
                                          float(a * u[2] + b * v[2])});
        hostsim::Polygon quad;
        quad.vertices = {0, 1, 2, 3};
        quad.surface = "Quad";
        mesh.polygons = {quad};
        ASSERT_EQ(hostsim::initShaders(scene(), 0), ""); // the mesh changed: new caches

        hostsim::SpotBuilder spots(object, &surface);
        LWShaderAccess a = spots.build({0, quadWeights(0.3, 0.6)});
        setNormals(a, n, n);
        slot->evaluate(a);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(a.wNorm[k], k == 2 ? 1.0 : 0.0, 1e-6) << k;
            EXPECT_NEAR(a.wNorm0[k], k == 2 ? 1.0 : 0.0, 1e-6) << k;
        }
    }
}

TEST_F(ShaderEvaluate, ZeroPercentGivesTheUnitFormsOfTheIncomingNormals) {
    hostsim::Object &strip = addStrip(1);
    hostsim::Surface &surface = addSurface();
    auto slot = addShaderTo(surface);
    attachConstantMap(*slot, {1.0, 0.5, 0.5});
    setPercent(*slot, 0.0);
    hostsim::SpotBuilder spots(strip, &surface);
    LWShaderAccess a = spots.build({0, {kCentre.begin(), kCentre.end()}});
    setNormals(a, {0, 0, 2}, {0, 3, 0});
    LWShaderAccess expected = a;
    setNormals(expected, {0, 0, 1}, {0, 1, 0});
    slot->evaluate(a);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(a.wNorm[k], expected.wNorm[k], 1e-12);
        EXPECT_NEAR(a.wNorm0[k], expected.wNorm0[k], 1e-12);
    }
    setNormals(a, vec(expected.wNorm), vec(expected.wNorm0));
    EXPECT_EQ(firstDifference(a, expected), -1); // color and the rest untouched
}

TEST_F(ShaderEvaluate, SurfaceWithoutSmoothingAngleShadesAsAngleZero) {
    // Two quads folded along x = 1: 30 degrees at rest, 60 degrees deformed,
    // so an angle of 1 rad smooths the rest pose and not the deformed one.
    hostsim::Object &strip = addStrip(2);
    auto fold = [](double degrees) {
        const double r = degrees * 3.14159265358979323846 / 180.0;
        return std::vector<hostsim::Vec3f>{{0, 0, 0},
                                           {0, 1, 0},
                                           {1, 0, 0},
                                           {1, 1, 0},
                                           {float(1 + std::cos(r)), 0, float(std::sin(r))},
                                           {float(1 + std::cos(r)), 1, float(std::sin(r))}};
    };
    strip.mesh().basePositions = fold(30);
    strip.mesh().otherPositions = fold(60);

    hostsim::Surface &none = addSurface("strip", "None");
    hostsim::Surface &zero = addSurface("strip", "Zero");
    hostsim::Surface &wide = addSurface("strip", "Wide");
    zero.smoothingAngle = 0.0;
    wide.smoothingAngle = 1.0;
    hostsim::SpotBuilder spots(strip, &none);
    // Near the fold on quad 0, weighted towards the shared edge.
    LWShaderAccess base = spots.build({0, quadWeights(0.9, 0.5)});
    setNormals(base, {0, 0, 1}, {0, 0, 1});

    auto shade = [&](hostsim::Surface &surface) {
        auto slot = addShaderTo(surface);
        attachConstantMap(*slot, {0.6, 0.5, 0.9});
        LWShaderAccess a = base;
        slot->evaluate(a);
        return vec(a.wNorm);
    };
    const Vec3 withNone = shade(none), withZero = shade(zero), withWide = shade(wide);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(withNone[k], withZero[k]) << k;
    EXPECT_GT(angleBetween(withNone, withWide), 0.01); // the angle does matter here
}

TEST_F(ShaderEvaluate, MapBakedFromAStripFollowsTheStripWhenItBends) {
    // A wavy strip along x bakes its own object-space normal map in
    // "Create normal map" mode; the same strip bent by 90 degrees about an
    // axis along y is then shaded with that map in "Do normal mapping" mode,
    // with incoming normals that know nothing of the bend. The result must
    // be the bent strip's own normals.
    constexpr int kQuads = 32;
    constexpr double kLength = 8.0;
    const double pi = 3.14159265358979323846;
    hostsim::Object &strip = addStrip(kQuads);
    std::vector<hostsim::Vec3f> rest, bent;
    const double radius = kLength / (pi / 2);
    for (int i = 0; i <= kQuads; ++i) {
        const double x = kLength * i / kQuads;
        const double z = 0.3 * std::sin(1.5 * x);
        const double theta = x / radius;
        for (float y : {0.0f, 1.0f}) {
            rest.push_back({float(x), y, float(z)});
            bent.push_back({float((radius - z) * std::sin(theta)), y,
                            float(radius - (radius - z) * std::cos(theta))});
        }
    }
    strip.mesh().basePositions = rest;
    hostsim::Surface &surface = addSurface();
    surface.smoothingAngle = 1.0;
    auto slot = addShaderTo(surface);

    // Bake: one texel row across u (the strip is the same along v).
    constexpr int kTexels = 512;
    std::vector<float> pixels;
    {
        setMode(*slot, 0);
        hostsim::SpotBuilder spots(strip, &surface);
        std::vector<float> row;
        for (int c = 0; c < kTexels; ++c) {
            const double u = (c + 0.5) / kTexels * kQuads;
            const int quad = std::min(kQuads - 1, int(u));
            LWShaderAccess a = spots.build({quad, quadWeights(u - quad, 0.5)});
            slot->evaluate(a);
            row.insert(row.end(), {float(a.color[0]), float(a.color[1]), float(a.color[2]), 1});
        }
        pixels = row;
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    hostsim::Image *map = hostsim::makeImage(scene(), "strip map", kTexels, 2, pixels);
    ASSERT_TRUE(map);
    ASSERT_TRUE(hostsim::addImageLayer(scene(), paramOf(*slot), map, hostsim::uvImageLayer()));

    // Shade the bent strip.
    strip.mesh().otherPositions = bent;
    setMode(*slot, 1);
    ASSERT_EQ(hostsim::initShaders(scene(), 0), "");
    ASSERT_EQ(hostsim::newTimeShaders(scene(), 0, 0.0), "");
    hostsim::SpotBuilder restSpots(strip, &surface); // the builder reads the deformed pose
    double worst = 0.0, largestBend = 0.0;
    for (int quad : {1, 8, 15, 24, 30}) {
        for (double s : {0.2, 0.5, 0.8}) {
            LWShaderAccess a = restSpots.build({quad, quadWeights(s, 0.4)});
            const Vec3 own = vec(a.wNorm0); // the bent strip's own normal at the spot
            const Vec3 unaware = {0, 0, 1};
            setNormals(a, unaware, unaware);
            slot->evaluate(a);
            worst = std::max(worst, angleBetween(vec(a.wNorm), own));
            largestBend = std::max(largestBend, angleBetween(own, unaware));
        }
    }
    hostsim::cleanupShaders(scene());
    EXPECT_GT(largestBend, 1.2);      // the spots did bend a long way
    EXPECT_LT(worst, 2.0 * pi / 180); // and the mapped normals went with them
}

TEST_F(ShaderEvaluate, PlacedObjectShadesInWorldSpace) {
    // The frozen mesh is in world coordinates: an object map normal of +z on a
    // rotated, moved, undeformed quad comes out as the quad's world normal.
    hostsim::Object &object = scene().addObject("quad");
    hostsim::Surface &surface = addSurface("quad", "Quad");
    auto slot = addShaderTo(surface);
    attachConstantMap(*slot, {0.5, 0.5, 1.0});
    hostsim::Mesh &mesh = object.mesh();
    mesh.basePositions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    hostsim::Polygon quad;
    quad.vertices = {0, 1, 2, 3};
    quad.surface = "Quad";
    mesh.polygons = {quad};
    const Vec3 headings[] = {{90, 0, 0}, {30, 45, 10}, {-120, 0, 60}};
    for (const Vec3 &rotation : headings) {
        SCOPED_TRACE(::testing::Message()
                     << rotation[0] << " " << rotation[1] << " " << rotation[2]);
        object.motion.rotation = rotation;
        object.motion.position = {3, -2, 5};
        ASSERT_EQ(hostsim::initShaders(scene(), 0), "");
        const Vec3 expected = hostsim::mul(object.motion.rotationMatrix(), Vec3{0, 0, 1});
        hostsim::SpotBuilder spots(object, &surface);
        LWShaderAccess a = spots.build({0, quadWeights(0.4, 0.3)});
        slot->evaluate(a);
        EXPECT_LT(angleBetween(vec(a.wNorm), expected), 1e-5);
        EXPECT_LT(angleBetween(vec(a.wNorm0), expected), 1e-5);
    }
}
