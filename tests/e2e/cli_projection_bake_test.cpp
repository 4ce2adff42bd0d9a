// The projection bake through the command line (`bake --from`): a detailed
// mesh's normals baked into a low mesh's UV layout. Checked against
// independent answers: the direct bake of a detailed mesh that shares the low
// mesh's UVs, and a render of the detailed mesh itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "tests/e2e/projection_fixture.h"

using namespace clitest;

namespace {

const char *kCreate =
    R"("shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ])";

// Two objects at the same place, each with the bake shader.
std::string bakeScene(const std::string &lowMesh, const std::string &highMesh,
                      const std::string &placement) {
    return R"({
  "objects": [ { "name": "Low", "mesh": ")" +
           lowMesh + "\"" + placement + R"( },
               { "name": "High", "mesh": ")" +
           highMesh + "\"" + placement + R"( } ],
  "surfaces": [ { "name": "Default", "object": "Low", "smoothingAngle": 89.5, )" +
           kCreate + R"( },
                { "name": "Default", "object": "High", "smoothingAngle": 89.5, )" +
           kCreate + R"( } ]
})";
}

struct AngleFigures {
    double mean = 0.0, p95 = 0.0, worst = 0.0;
    size_t count = 0;
};

AngleFigures figures(std::vector<double> angles) {
    AngleFigures f;
    f.count = angles.size();
    if (angles.empty())
        return f;
    std::sort(angles.begin(), angles.end());
    f.mean = std::accumulate(angles.begin(), angles.end(), 0.0) / static_cast<double>(f.count);
    f.p95 = angles[static_cast<size_t>(0.95 * static_cast<double>(f.count - 1))];
    f.worst = angles.back();
    return f;
}

// The number N of "missed N of M texels".
long missedCount(const std::string &out, long *texels = nullptr) {
    const size_t at = out.find("missed ");
    if (at == std::string::npos)
        return -1;
    long n = -1, m = -1;
    if (std::sscanf(out.c_str() + at, "missed %ld of %ld", &n, &m) != 2)
        return -1;
    if (texels)
        *texels = m;
    return n;
}

} // namespace

// The fluted tube's points lie along the plain tube's normals from the plain
// tube's own points, with the plain tube's UVs: projecting it onto the plain
// tube must give what baking it directly gives.
TEST(CliProjectionBake, FlutedTubeOntoPlainTubeMatchesTheFlutedTubesOwnBake) {
    TempDir dir;
    ASSERT_TRUE(makeMeshes(dir, 0.5, "cylinder.obj cylinder_fluted.obj"));
    // Both turned and moved alike: the map is in the low object's own space.
    writeText(dir / "bake.json",
              bakeScene("cylinder.obj", "cylinder_fluted.obj",
                        R"(, "position": [1, -2, 0.5], "rotation": [30, 20, 10])"));
    const int size = 256;
    const CommandResult direct =
        runRender({"-q", "bake", dir / "bake.json", "--object", "High", "--size",
                   std::to_string(size), "--padding", "0", "-o", dir / "direct.exr"},
                  dir);
    ASSERT_EQ(direct.exitCode, 0) << direct.err;
    const CommandResult projected =
        runRender({"bake", dir / "bake.json", "--object", "Low", "--from", "High", "--size",
                   std::to_string(size), "--padding", "0", "-o", dir / "projected.exr"},
                  dir);
    ASSERT_EQ(projected.exitCode, 0) << projected.err;
    EXPECT_NE(projected.err.find("the default"), std::string::npos) << projected.err;
    EXPECT_EQ(missedCount(projected.err), 0) << projected.err;

    const Picture a = readPicture(dir / "direct.exr"), b = readPicture(dir / "projected.exr");
    ASSERT_EQ(a.width, size);
    ASSERT_EQ(b.width, size);
    std::vector<double> angles;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (b.at(x, y)[3] > 0.0f) {
                ASSERT_GT(a.at(x, y)[3], 0.0f) << x << "," << y;
                angles.push_back(angleBetween(decodeColour(a.at(x, y)), decodeColour(b.at(x, y))));
            }
    ASSERT_GT(angles.size(), static_cast<size_t>(size * size * 9 / 10));
    const AngleFigures f = figures(angles);
    std::printf("fluted onto plain, %zu texels: mean %.3f, 95th percentile %.3f, worst %.3f "
                "degrees\n",
                f.count, f.mean, f.p95, f.worst);
    EXPECT_LT(f.mean, 1.0);
    EXPECT_LT(f.p95, 3.0);
}

// A bumpy sphere of its own topology and no UVs, projected onto the UV
// sphere and rendered there with the map, looks like the bumpy sphere: the
// normal passes of the two renders agree.
TEST(CliProjectionBake, BumpySphereMapOnTheUVSphereRendersLikeTheBumpySphere) {
    TempDir dir;
    ASSERT_TRUE(makeMeshes(dir, 0.5, "sphere.obj sphere_noisy.obj"));
    writeText(dir / "bake.json", bakeScene("sphere.obj", "sphere_noisy.obj", ""));
    const CommandResult bake = runRender({"bake", dir / "bake.json", "--object", "Low", "--from",
                                          "High", "--size", "512", "-o", dir / "map.exr"},
                                         dir);
    ASSERT_EQ(bake.exitCode, 0) << bake.err;
    EXPECT_EQ(missedCount(bake.err), 0) << bake.err;

    const std::string view = R"("camera": { "position": [0, 0, -4], "fov": 40, "width": 240,
                "height": 240 },
  "images": [ { "name": "map", "file": "map.exr" } ],)";
    writeText(dir / "mapped.json", "{" + view + R"(
  "objects": [ { "name": "Low", "mesh": "sphere.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Low", "smoothingAngle": 89.5,
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Do normal mapping",
                                 "percentage": 100, "layers": [
                                   { "type": "image", "image": "map", "projection": "uv" } ] } ] } ]
})");
    writeText(dir / "high.json", "{" + view + R"(
  "objects": [ { "name": "High", "mesh": "sphere_noisy.obj" } ],
  "surfaces": [ { "name": "Default", "object": "High", "smoothingAngle": 89.5 } ]
})");
    writeText(dir / "plain.json", "{" + view + R"(
  "objects": [ { "name": "Low", "mesh": "sphere.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Low", "smoothingAngle": 89.5 } ]
})");
    for (const char *scene : {"mapped", "high", "plain"}) {
        const CommandResult r =
            runRender({"-q", "render", dir / (std::string(scene) + ".json"), "--pass", "normal",
                       "-o", dir / (scene + std::string(".exr"))},
                      dir);
        ASSERT_EQ(r.exitCode, 0) << scene << ": " << r.err;
    }
    const Picture mapped = readPicture(dir / "mapped.exr"), high = readPicture(dir / "high.exr"),
                  plain = readPicture(dir / "plain.exr");
    ASSERT_EQ(mapped.width, 240);
    ASSERT_EQ(high.width, 240);
    ASSERT_EQ(plain.width, 240);
    // The plain sphere without the map gives the scale: how far the bumps
    // turn the normals.
    // A map turns normals without moving the surface: seen at a slant, the
    // two renders meet the bumps at points apart by up to 0.04 tan(slant), so
    // the difference grows from the middle of the picture to the outline.
    // Spots seen within 30 degrees of head-on show the map itself.
    std::vector<double> angles, bands[3], bumps;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 240; ++x)
            if (mapped.at(x, y)[3] > 0.0f && high.at(x, y)[3] > 0.0f) {
                const hostsim::Vec3 h = decodeColour(high.at(x, y));
                const hostsim::Vec3 n = decodeColour(plain.at(x, y));
                const double a = angleBetween(decodeColour(mapped.at(x, y)), h);
                angles.push_back(a);
                // The sphere's point is its normal; the camera is at (0, 0, -4).
                const double slant = angleBetween(n, {-n[0], -n[1], -4.0 - n[2]});
                bands[std::min(2, static_cast<int>(slant / 30.0))].push_back(a);
                if (slant < 30.0)
                    bumps.push_back(angleBetween(n, h));
            }
    ASSERT_GT(bands[0].size(), static_cast<size_t>(2000));
    const AngleFigures all = figures(angles), head = figures(bands[0]), mid = figures(bands[1]),
                       rim = figures(bands[2]), b = figures(bumps);
    std::printf("bumpy sphere against its map on the UV sphere, mean (95th percentile) in "
                "degrees: seen within 30 degrees of head-on %.3f (%.3f) over %zu pixels, where "
                "the bumps turn the normal by %.3f; 30-60 degrees %.3f (%.3f); beyond %.3f "
                "(%.3f); all %zu pixels %.3f (%.3f)\n",
                head.mean, head.p95, head.count, b.mean, mid.mean, mid.p95, rim.mean, rim.p95,
                all.count, all.mean, all.p95);
    EXPECT_LT(head.mean, 1.0);
    EXPECT_LT(head.mean, b.mean / 8);
    EXPECT_LT(all.mean, 3.0);
}

// Rays too short to reach the detailed mesh: the command says how many
// missed and where, and those texels hold exactly what the low mesh's own
// bake holds; the others hold the detailed mesh's normals. Nothing else.
TEST(CliProjectionBake, TooShortADistanceMissesAndSaysSoWithoutGarbage) {
    TempDir dir;
    ASSERT_TRUE(makeMeshes(dir, 0.25, "cylinder.obj cylinder_fluted.obj"));
    writeText(dir / "bake.json", bakeScene("cylinder.obj", "cylinder_fluted.obj", ""));
    const int size = 128;
    const auto bake = [&](std::vector<std::string> extra, const std::string &out) {
        std::vector<std::string> args = {
            "bake", dir / "bake.json", "--size", std::to_string(size), "--padding", "0",
            "-o",   dir / out};
        args.insert(args.end(), extra.begin(), extra.end());
        return runRender(args, dir);
    };
    ASSERT_EQ(bake({"--object", "Low"}, "low.exr").exitCode, 0);
    ASSERT_EQ(bake({"--object", "High"}, "high.exr").exitCode, 0);
    // The relief stands up to 0.045 off the plain tube and vanishes at its
    // ends, so rays of 0.005 reach it only there.
    const CommandResult r = bake({"--object", "Low", "--from", "High", "--distance", "0.005",
                                  "--misses", dir / "misses.png"},
                                 "short.exr");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    long texels = 0;
    const long missed = missedCount(r.err, &texels);
    EXPECT_GT(missed, texels / 4) << r.err;
    EXPECT_LT(missed, texels) << r.err;
    EXPECT_NE(r.err.find("--distance"), std::string::npos) << r.err;

    const Picture low = readPicture(dir / "low.exr"), high = readPicture(dir / "high.exr"),
                  shortMap = readPicture(dir / "short.exr"), mask = readPicture(dir / "misses.png");
    ASSERT_EQ(shortMap.width, size);
    ASSERT_EQ(mask.width, size);
    long white = 0, covered = 0;
    double worstHit = 0.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float *m = mask.at(x, y), *t = shortMap.at(x, y);
            ASSERT_EQ(m[3], t[3]) << "the mask covers the map's texels, at " << x << "," << y;
            if (t[3] == 0.0f)
                continue;
            ++covered;
            const hostsim::Vec3 n = decodeColour(t);
            ASSERT_TRUE(std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]));
            if (m[0] > 0.5f) {
                ++white;
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(t[c], low.at(x, y)[c]) << "missed texel " << x << "," << y;
            } else {
                worstHit = std::max(worstHit, angleBetween(n, decodeColour(high.at(x, y))));
            }
        }
    EXPECT_EQ(covered, texels);
    EXPECT_EQ(white, missed);
    EXPECT_LT(worstHit, 1.0);
}

// Rays from a cage: a copy of the plain tube pushed out along its normals
// gives what the distance gives (onto the sculpted tube); a cage on the surface itself gives no
// direction to look in, so every texel misses.
TEST(CliProjectionBake, ACageOfTheLowMeshsTopologySetsTheRays) {
    TempDir dir;
    ASSERT_TRUE(makeMeshes(dir, 0.25, "cylinder.obj cylinder_sculpt.obj"));
    writeText(dir / "bake.json", bakeScene("cylinder.obj", "cylinder_sculpt.obj", ""));
    // The tube runs along x, so its normals point away from the x axis.
    const auto cage = [&](const std::string &name, double scale) {
        std::ifstream in(dir / "cylinder.obj");
        std::ofstream out(dir / name);
        std::string line;
        while (std::getline(in, line)) {
            double x, y, z;
            if (std::sscanf(line.c_str(), "v %lf %lf %lf", &x, &y, &z) == 3) {
                char text[120];
                std::snprintf(text, sizeof text, "v %.6f %.6f %.6f", x, y * scale, z * scale);
                line = text;
            }
            out << line << "\n";
        }
    };
    cage("cage.obj", 1.2);
    cage("flat.obj", 1.0);
    const auto bake = [&](std::vector<std::string> extra, const std::string &out) {
        std::vector<std::string> args = {"bake", dir / "bake.json", "--object", "Low", "--from",
                                         "High", "--size",          "96",       "-o",  dir / out};
        args.insert(args.end(), extra.begin(), extra.end());
        return runRender(args, dir);
    };
    const CommandResult byDistance = bake({"--distance", "0.1"}, "distance.exr");
    const CommandResult byCage = bake({"--cage", dir / "cage.obj"}, "cage.exr");
    const CommandResult flat = bake({"--cage", dir / "flat.obj"}, "flat.exr");
    ASSERT_EQ(byDistance.exitCode, 0) << byDistance.err;
    ASSERT_EQ(byCage.exitCode, 0) << byCage.err;
    ASSERT_EQ(flat.exitCode, 0) << flat.err;
    EXPECT_EQ(missedCount(byCage.err), 0) << byCage.err;
    long texels = 0;
    EXPECT_EQ(missedCount(flat.err, &texels), texels) << flat.err;

    const Picture a = readPicture(dir / "distance.exr"), b = readPicture(dir / "cage.exr");
    ASSERT_EQ(a.width, 96);
    ASSERT_EQ(b.width, 96);
    double worst = 0.0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
            if (a.at(x, y)[3] > 0.0f)
                worst = std::max(worst,
                                 angleBetween(decodeColour(a.at(x, y)), decodeColour(b.at(x, y))));
    EXPECT_LT(worst, 0.5);
}

// What a projection bake refuses, before any work and without writing a map.
TEST(CliProjectionBake, BadProjectionRequestsFailClearly) {
    TempDir dir;
    ASSERT_TRUE(makeMeshes(dir, 0.25, "cylinder.obj sphere.obj"));
    writeText(dir / "bake.json", bakeScene("cylinder.obj", "sphere.obj", ""));
    writeText(dir / "wrong.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{"--from", "Nothing"}, "no object is named \"Nothing\""},
        {{"--from", "High", "--distance", "0"}, "--distance must be a positive number"},
        {{"--from", "High", "--distance", "-1"}, "--distance must be a positive number"},
        {{"--from", "High", "--distance", "inf"}, "--distance must be a positive number"},
        {{"--distance", "0.1"}, "belong to --from"},
        {{"--misses", dir / "m.png"}, "belong to --from"},
        {{"--from", "High", "--cage", dir / "wrong.obj"}, "--cage"},
        {{"--from", "High", "--cage", dir / "missing.obj"}, "--cage"},
        {{"--from", "High", "--cage", dir / "wrong.obj", "--distance", "1"}, "exclude each other"},
        {{"--from", "High", "--misses", dir / "m.tiff"}, "m.tiff"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"-q",       "bake", dir / "bake.json",
                                         "--object", "Low",  "--size",
                                         "16",       "-o",   dir / "map.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const std::string &a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const CommandResult r = runRender(args, dir);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "map.png"));
    }
}

// A detailed mesh whose surface smooths nothing bakes facets: said, not refused.
TEST(CliProjectionBake, ADetailedMeshWithoutSmoothingIsNoted) {
    TempDir dir;
    ASSERT_TRUE(makeMeshes(dir, 0.25, "sphere.obj sphere_noisy.obj"));
    writeText(dir / "bake.json", R"({
  "objects": [ { "name": "Low", "mesh": "sphere.obj" }, { "name": "High", "mesh": "sphere_noisy.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Low", "smoothingAngle": 89.5, )" +
                                     std::string(kCreate) + R"( } ]
})");
    const CommandResult r = runRender({"bake", dir / "bake.json", "--object", "Low", "--from",
                                       "High", "--size", "32", "-o", dir / "map.png"},
                                      dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("\"Default\" of \"High\" smooths nothing, so its normals are flat"),
              std::string::npos)
        << r.err;
}
