// The mesh's own normals through the command line: a file's `vn` are the
// host's normals (unless the scene ignores them), and computed normals are
// weighted as the scene's "normals" says. Checked against an answer made
// here: the angle-weighted normals of the mesh, written into its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tests/e2e/cli_support.h"

using namespace clitest;

namespace {

constexpr double kPi = 3.14159265358979323846;

// An open vase of triangles with UVs: rings at uneven heights and columns
// at uneven angles, and each quad cut along alternating diagonals, so that
// the triangles meet a point at angles of many sizes and angle weighting
// tells from counting each once.
struct TriangleTube {
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<float, 2>> uvs; // one per point: the seam is a column of its own
    std::vector<std::array<int, 3>> triangles;

    TriangleTube() {
        const int around = 24, rings = 7;
        const double heights[rings] = {-1.0, -0.8, -0.3, 0.0, 0.1, 0.6, 1.0};
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s <= around; ++s) {
                const double t = 2 * kPi * s / around, a = t + 0.08 * std::sin(3 * t);
                const double radius = 1 + 0.3 * heights[r] * heights[r];
                points.push_back(
                    {float(radius * std::cos(a)), float(heights[r]), float(radius * std::sin(a))});
                uvs.push_back({float(s) / around, float(r) / (rings - 1)});
            }
        for (int r = 0; r + 1 < rings; ++r)
            for (int s = 0; s < around; ++s) {
                const int a = r * (around + 1) + s, b = a + 1, c = a + around + 1, d = c + 1;
                if ((r + s) % 2)
                    triangles.push_back({a, c, b}), triangles.push_back({b, c, d});
                else
                    triangles.push_back({a, c, d}), triangles.push_back({a, d, b});
            }
    }

    // Each point's normal: its triangles' unit normals, each by its angle
    // there. Points of the seam sum over both sides, as a smooth tube has it.
    std::vector<hostsim::Vec3> angleWeightedNormals() const {
        const int around = 24;
        std::vector<hostsim::Vec3> sums(points.size(), {0, 0, 0});
        const auto at = [&](int i) {
            return hostsim::Vec3{points[i][0], points[i][1], points[i][2]};
        };
        const auto sub = [](const hostsim::Vec3 &x, const hostsim::Vec3 &y) {
            return hostsim::Vec3{x[0] - y[0], x[1] - y[1], x[2] - y[2]};
        };
        const auto len = [](const hostsim::Vec3 &v) {
            return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        };
        // The seam's two columns are one ring of points on the tube.
        const auto same = [&](int i) { return i % (around + 1) == around ? i - around : i; };
        for (const auto &t : triangles) {
            const hostsim::Vec3 e1 = sub(at(t[1]), at(t[0])), e2 = sub(at(t[2]), at(t[0]));
            hostsim::Vec3 n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
            const double l = len(n);
            for (auto &x : n)
                x /= l;
            for (int k = 0; k < 3; ++k) {
                const hostsim::Vec3 u = sub(at(t[(k + 1) % 3]), at(t[k]));
                const hostsim::Vec3 v = sub(at(t[(k + 2) % 3]), at(t[k]));
                const double angle =
                    std::acos((u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (len(u) * len(v)));
                for (int c = 0; c < 3; ++c)
                    sums[same(t[k])][c] += angle * n[c];
            }
        }
        for (size_t i = 0; i < sums.size(); ++i)
            sums[i] = sums[same(int(i))];
        for (auto &s : sums) {
            const double l = len(s);
            for (auto &x : s)
                x /= l;
        }
        return sums;
    }

    // The seam's points are shared (as the tube's are), its UVs are not.
    void write(const std::string &path, bool withNormals) const {
        const int around = 24;
        const auto point = [&](int i) { return i % (around + 1) == around ? i - around : i; };
        FILE *f = std::fopen(path.c_str(), "w");
        for (const auto &p : points)
            std::fprintf(f, "v %.9g %.9g %.9g\n", p[0], p[1], p[2]);
        for (const auto &t : uvs)
            std::fprintf(f, "vt %.9g %.9g\n", t[0], t[1]);
        const std::vector<hostsim::Vec3> normals = angleWeightedNormals();
        if (withNormals)
            for (const auto &n : normals)
                std::fprintf(f, "vn %.9g %.9g %.9g\n", n[0], n[1], n[2]);
        for (const auto &t : triangles) {
            std::fprintf(f, "f");
            for (int i : t)
                if (withNormals)
                    std::fprintf(f, " %d/%d/%d", point(i) + 1, i + 1, i + 1);
                else
                    std::fprintf(f, " %d/%d", point(i) + 1, i + 1);
            std::fprintf(f, "\n");
        }
        std::fclose(f);
    }
};

std::string scene(const std::string &mesh, const std::string &rule,
                  const std::string &deformed = "") {
    return R"({ )" + rule + R"(
  "objects": [ { "name": "Tube", "mesh": ")" +
           mesh + "\"" + deformed + R"( },
               { "name": "High", "mesh": ")" +
           mesh + R"(" } ],
  "surfaces": [ { "name": "Default", "object": "Tube", "smoothingAngle": 89.5,
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ] },
                { "name": "Default", "object": "High", "smoothingAngle": 89.5 } ],
  "camera": { "position": [0, 0, -4], "width": 96, "height": 96 }
})";
}

// The largest difference of two images' samples, in 16-bit steps; -1 when
// their sizes or coverage differ.
double largestStep(const Picture &a, const Picture &b) {
    if (a.width == 0 || a.width != b.width || a.height != b.height || a.channels != b.channels)
        return -1;
    double worst = 0;
    for (size_t i = 0; i < a.pixels.size(); i += static_cast<size_t>(a.channels)) {
        if ((a.pixels[i + 3] > 0) != (b.pixels[i + 3] > 0))
            return -1;
        for (size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::fabs(double(a.pixels[i + c]) - b.pixels[i + c]) * 65535);
    }
    return worst;
}

} // namespace

// A mesh whose `vn` are its angle-weighted normals bakes, renders and
// projects as the same mesh without them under "normals": "angle"; with
// "fileNormals": false it is the mesh without them, to the bit.
TEST(CliMeshNormals, FileNormalsStandForTheAngleWeightedOnesAndCanBeIgnored) {
    TempDir dir;
    const TriangleTube tube;
    tube.write(dir / "with_vn.obj", true);
    tube.write(dir / "without_vn.obj", false);
    const std::string bent = R"(, "deformed": { "deformer": "bend", "angle": 70 })";
    struct Run {
        const char *name, *mesh, *rule;
    };
    const Run runs[] = {{"file", "with_vn.obj", ""},
                        {"angle", "without_vn.obj", R"("normals": "angle",)"},
                        {"ignored", "with_vn.obj", R"("fileNormals": false,)"},
                        {"plain", "without_vn.obj", ""}};
    for (const Run &r : runs) {
        SCOPED_TRACE(r.name);
        const std::string name = r.name;
        writeText(dir / (name + ".json"), scene(r.mesh, r.rule));
        writeText(dir / (name + "_bent.json"), scene(r.mesh, r.rule, bent));
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"bake", dir / (name + ".json"), "--object", "Tube", "--size",
                                       "128", "-o", dir / (name + "_bake.png")},
              {"bake", dir / (name + ".json"), "--object", "Tube", "--from", "High", "--size", "64",
               "-o", dir / (name + "_from.png")},
              {"render", dir / (name + "_bent.json"), "--pass", "normal", "-o",
               dir / (name + "_bent.png")}}) {
            std::vector<std::string> all = {"-q"};
            all.insert(all.end(), args.begin(), args.end());
            all.insert(all.end(), {"--depth", "16"});
            const CommandResult result = runRender(all, dir);
            ASSERT_EQ(result.exitCode, 0) << result.err;
        }
    }
    for (const char *output : {"_bake.png", "_from.png", "_bent.png"}) {
        SCOPED_TRACE(output);
        const auto picture = [&](const char *run) {
            return readPicture(dir / (run + std::string(output)));
        };
        EXPECT_GE(largestStep(picture("file"), picture("angle")), 0);
        EXPECT_LE(largestStep(picture("file"), picture("angle")), 1.0);
        EXPECT_GT(largestStep(picture("file"), picture("ignored")), 20.0);
        EXPECT_EQ(readText(dir / ("ignored" + std::string(output))),
                  readText(dir / ("plain" + std::string(output))));
    }
}

TEST(CliMeshNormals, AnUnknownWeightingOrAFileNormalsThatIsNoBooleanIsRefused) {
    TempDir dir;
    TriangleTube().write(dir / "tube.obj", true);
    for (const char *rule : {R"("normals": "area",)", R"("fileNormals": "yes",)"}) {
        writeText(dir / "s.json", scene("tube.obj", rule));
        const CommandResult r =
            runRender({"bake", dir / "s.json", "--object", "Tube", "-o", dir / "m.png"}, dir);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(std::string(rule).substr(1, 7)), std::string::npos) << r.err;
    }
}
