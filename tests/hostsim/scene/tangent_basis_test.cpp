// The standard tangent basis against an independent implementation of it:
// the npm package `mikktspace` (a WebAssembly build of another port), run
// under Node on the same triangles, must give the same tangent and sign at
// every corner. scripts/setup installs it (pinned by the lock file in
// tests/hostsim/scene/tangent_oracle/).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hostsim/io/obj_loader.h"
#include "hostsim/scene/tangent_basis.h"
#include "hostsim/scene/vec_math.h"

using hostsim::CornerTangent;
using hostsim::TangentBasisMesh;
using hostsim::Vec3;
using hostsim::Vec3f;

namespace {

constexpr double kPi = 3.14159265358979323846;
using UV = std::array<float, 2>;

// Polygons on shared points, with a UV per corner.
struct PolygonMesh {
    std::vector<Vec3f> points;
    std::vector<std::vector<int>> faces;
    std::vector<std::vector<UV>> uvs;
};

PolygonMesh fromObj(const std::string &name) {
    const hostsim::Mesh m = hostsim::loadObjMesh(std::string(ONDLE_SOURCE_DIR) + "/examples/" + name);
    PolygonMesh out;
    out.points = m.basePositions;
    for (const hostsim::Polygon &p : m.polygons) {
        out.faces.push_back(p.vertices);
        out.uvs.push_back(p.uvs);
    }
    return out;
}

// Corners with smooth normals: at each point, the sum of its faces' normals.
TangentBasisMesh cornersOf(const PolygonMesh &m) {
    std::vector<Vec3> sums(m.points.size(), Vec3{0, 0, 0});
    for (const auto &face : m.faces) {
        const Vec3 n = hostsim::newellNormal(
            face.size(), [&](std::size_t i) { return hostsim::widen(m.points[face[i]]); });
        for (int p : face)
            for (int k = 0; k < 3; ++k)
                sums[p][k] += n[k];
    }
    TangentBasisMesh out;
    for (std::size_t f = 0; f < m.faces.size(); ++f) {
        for (std::size_t i = 0; i < m.faces[f].size(); ++i) {
            const int p = m.faces[f][i];
            Vec3 n = hostsim::unit(sums[p]);
            if (n == Vec3{0, 0, 0})
                n = {0, 0, 1};
            out.positions.push_back(m.points[p]);
            out.normals.push_back({float(n[0]), float(n[1]), float(n[2])});
            out.uvs.push_back(m.uvs[f][i]);
        }
        out.faceStart.push_back(out.positions.size());
    }
    return out;
}

// The oracle's tangent and sign for each corner of each triangle.
std::vector<CornerTangent> oracle(const TangentBasisMesh &mesh,
                                  const std::vector<std::array<std::size_t, 3>> &triangles) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tangent_oracle_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto in = dir / "corners.txt", out = dir / "tangents.txt";
    {
        std::ofstream f(in);
        f.precision(9);
        f << 3 * triangles.size() << "\n";
        for (const auto &t : triangles)
            for (std::size_t c : t) {
                const auto &p = mesh.positions[c], &n = mesh.normals[c];
                const auto &uv = mesh.uvs[c];
                f << p[0] << ' ' << p[1] << ' ' << p[2] << ' ' << n[0] << ' ' << n[1] << ' '
                  << n[2] << ' ' << uv[0] << ' ' << uv[1] << "\n";
            }
    }
    const std::string command = "node '" ONDLE_SOURCE_DIR "/tests/hostsim/scene/tangent_oracle/tangents.js' '" ONDLE_SOURCE_DIR
                                "/.cache/npm/tangent-oracle/node_modules' < '" +
                                in.string() + "' > '" + out.string() + "'";
    const int status = std::system(command.c_str());
    std::vector<CornerTangent> result;
    if (status != 0) {
        ADD_FAILURE() << "the oracle did not run (scripts/setup installs it): " << command;
        std::filesystem::remove_all(dir);
        return result;
    }
    std::ifstream f(out);
    CornerTangent c;
    while (f >> c.tangent[0] >> c.tangent[1] >> c.tangent[2] >> c.sign)
        result.push_back(c);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(result.size(), 3 * triangles.size());
    return result;
}

// The faces as the triangles the basis splits them into.
TangentBasisMesh asTriangles(const TangentBasisMesh &mesh) {
    TangentBasisMesh out;
    for (const auto &t : hostsim::tangentBasisTriangles(mesh)) {
        for (std::size_t c : t) {
            out.positions.push_back(mesh.positions[c]);
            out.normals.push_back(mesh.normals[c]);
            out.uvs.push_back(mesh.uvs[c]);
        }
        out.faceStart.push_back(out.positions.size());
    }
    return out;
}

enum class Handed { AsFaces, AsTriangles };

// Ours equal to the oracle's at every corner of every triangle, within the
// rounding of its single precision. The oracle takes triangles only: handed
// the faces, ours splits quads and n-gons itself, and the oracle gets those
// triangles; handed triangles, both see the same list.
void expectOracle(const char *name, const PolygonMesh &m, Handed handed = Handed::AsFaces) {
    SCOPED_TRACE(name);
    const TangentBasisMesh faces = cornersOf(m);
    const TangentBasisMesh mesh = handed == Handed::AsFaces ? faces : asTriangles(faces);
    const std::vector<CornerTangent> ours = hostsim::tangentBasis(mesh);
    const auto triangles = hostsim::tangentBasisTriangles(mesh);
    const std::vector<CornerTangent> theirs = oracle(mesh, triangles);
    if (theirs.size() != 3 * triangles.size())
        return;
    int wrong = 0;
    for (std::size_t t = 0; t < triangles.size(); ++t)
        for (int i = 0; i < 3; ++i) {
            const CornerTangent &a = ours[triangles[t][i]], &b = theirs[3 * t + i];
            double d = 0;
            for (int k = 0; k < 3; ++k)
                d = std::max(d, double(std::fabs(a.tangent[k] - b.tangent[k])));
            if ((d > 2e-5 || a.sign != b.sign) && ++wrong <= 5)
                ADD_FAILURE() << "triangle " << t << " corner " << i << " (corner "
                              << triangles[t][i] << "): ours (" << a.tangent[0] << ", "
                              << a.tangent[1] << ", " << a.tangent[2] << ") " << a.sign
                              << ", the oracle's (" << b.tangent[0] << ", " << b.tangent[1]
                              << ", " << b.tangent[2] << ") " << b.sign;
        }
    EXPECT_EQ(wrong, 0) << "of " << 3 * triangles.size() << " corners";
}

// A tube along x around which v runs up to the middle and back (mirrored
// UVs, a seam where they meet at both ends), u along.
PolygonMesh mirroredTube(int segments, int rings) {
    PolygonMesh m;
    for (int j = 0; j <= rings; ++j)
        for (int i = 0; i < segments; ++i) {
            const double a = 2 * kPi * i / segments;
            m.points.push_back({float(-1 + 2.0 * j / rings), float(0.5 * std::cos(a)),
                                float(0.5 * std::sin(a))});
        }
    const auto v = [&](int i) { return float(1.0 - std::fabs(2.0 * i / segments - 1.0)); };
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i) {
            const int i1 = (i + 1) % segments;
            m.faces.push_back({j * segments + i, j * segments + i1, (j + 1) * segments + i1,
                               (j + 1) * segments + i});
            const float u0 = float(j) / rings, u1 = float(j + 1) / rings;
            m.uvs.push_back({{u0, v(i)}, {u0, v(i + 1)}, {u1, v(i + 1)}, {u1, v(i)}});
        }
    return m;
}

// A bumpy grid of quads and triangles whose UVs are jittered enough that
// some triangles turn over in UV (the other handedness among neighbours).
PolygonMesh jitteredGrid(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> jitter(-0.45f, 0.45f);
    PolygonMesh m;
    const int n = 8;
    std::vector<UV> uv;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            m.points.push_back({float(x), float(y), 0.3f * std::sin(float(x + 2 * y))});
            uv.push_back({(x + jitter(random)) / n, (y + jitter(random)) / n});
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
            if ((x + y) % 3 == 0) {
                m.faces.push_back({a, b, c});
                m.uvs.push_back({uv[a], uv[b], uv[c]});
                m.faces.push_back({a, c, d});
                m.uvs.push_back({uv[a], uv[c], uv[d]});
            } else {
                m.faces.push_back({a, b, c, d});
                m.uvs.push_back({uv[a], uv[b], uv[c], uv[d]});
            }
        }
    return m;
}

// A hexagon and a pentagon beside quads, UVs projected from the plane (one
// quad's twisted a little out of it).
PolygonMesh ngons() {
    PolygonMesh m;
    m.points = {{0, 0, 0},   {1, 0, 0},    {2, 0.2f, 0}, {2.5f, 1, 0}, {2, 2, 0.1f}, {1, 2, 0},
                {0, 2, 0},   {-0.5f, 1, 0}, {3.5f, 1, 0.3f}, {3.2f, 2.2f, 0}, {3.2f, -0.2f, 0}};
    m.faces = {{0, 1, 2, 3, 4, 5}, {0, 5, 6, 7}, {2, 10, 8, 3}, {3, 8, 9, 4}, {4, 9, 5}};
    for (const auto &f : m.faces) {
        std::vector<UV> uvs;
        for (int p : f)
            uvs.push_back({m.points[p][0] / 4 + 0.2f, m.points[p][1] / 3});
        m.uvs.push_back(uvs);
    }
    return m;
}

// Triangles without UV area (beside good ones and alone), with two corners
// at one point (beside good ones and alone), and without area in space.
PolygonMesh degenerate() {
    PolygonMesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},  {0, 1, 0},   {2, 0, 0},
                {2, 1, 0}, {5, 0, 0}, {6, 0, 0},  {5, 1, 0},   {8, 0, 0},
                {9, 0, 0}, {8.5f, 1, 0}, {3, 0, 0}, {3, 0.5f, 0}, {3, 1, 0}};
    const auto uvOf = [&](int p) { return UV{m.points[p][0] / 10, m.points[p][1]}; };
    const auto add = [&](std::vector<int> f, std::vector<UV> uv = {}) {
        if (uv.empty())
            for (int p : f)
                uv.push_back(uvOf(p));
        m.faces.push_back(f);
        m.uvs.push_back(uv);
    };
    add({0, 1, 2});
    add({0, 2, 3});
    add({1, 4, 5}, {uvOf(1), uvOf(1), uvOf(1)});                // no UV area, beside good ones
    add({1, 5, 2}, {{0.1f, 0.0f}, {0.2f, 0.0f}, {0.3f, 0.0f}}); // UVs on a line
    add({2, 2, 5});                                             // two corners at one point
    add({6, 7, 8}, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}); // no UV area, alone
    add({9, 9, 11});                                            // two corners at one point, alone
    add({4, 12, 13});
    add({12, 14, 13}); // no area in space: three points on a line
    add({4, 13, 5});
    return m;
}

PolygonMesh quads() {
    PolygonMesh m;
    m.points = {{0, 0, 0}, {1, 0, 0.2f}, {1.2f, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2.5f, 1.5f, 0.5f}};
    m.faces = {{0, 1, 2, 3}, {1, 4, 5, 2}};
    m.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0.1f, 0.2f}, {0.9f, 0.1f}, {0.7f, 0.95f}, {0.2f, 0.8f}}};
    return m;
}

} // namespace

TEST(TangentBasis, EqualsTheOracleOnEveryTestMesh) {
    expectOracle("two quads", quads());
    expectOracle("UV sphere with its seam", fromObj("sphere.obj"));
    expectOracle("tube with mirrored UVs", mirroredTube(16, 4));
    expectOracle("triangles without UV area or with corners at one point", degenerate());
    expectOracle("n-gons", ngons());
    expectOracle("the low tube of the sculpt bake", fromObj("cylinder.obj"));
    // Some of its quads' halves turn over in UV, and ours gives both halves
    // of a quad one handedness, which triangles handed over alone do not
    // get: so the oracle and ours see the same triangles.
    for (unsigned seed : {1u, 2u, 3u})
        expectOracle("jittered grid", jitteredGrid(seed), Handed::AsTriangles);
}

// What the oracle cannot be asked, since it takes triangles only: how a quad
// is split, and that its halves share a handedness.
TEST(TangentBasis, SplitsAQuadAlongItsShorterUVDiagonalAndGivesBothHalvesOneSign) {
    PolygonMesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    m.faces = {{0, 1, 2, 3}};
    struct Case {
        std::vector<UV> uvs;
        std::array<std::size_t, 3> first, second;
    } cases[] = {
        // diagonal 1-3 shorter in UV
        {{{0, 0}, {0.6f, 0.4f}, {1, 1}, {0.4f, 0.6f}}, {0, 1, 3}, {1, 2, 3}},
        // diagonal 0-2 shorter in UV
        {{{0.3f, 0.3f}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2}, {0, 2, 3}},
        // as long in UV and in space: 0-2
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2}, {0, 2, 3}},
    };
    for (const Case &c : cases) {
        m.uvs = {c.uvs};
        const auto triangles = hostsim::tangentBasisTriangles(cornersOf(m));
        ASSERT_EQ(triangles.size(), 2u);
        EXPECT_EQ(triangles[0], c.first);
        EXPECT_EQ(triangles[1], c.second);
    }
    // Corner 3 across the diagonal 0-2 in UV turns the half 0-2-3 over (its
    // corner 3 alone would get sign -1); the larger half 0-1-2 decides.
    m.uvs = {{{0.3f, 0.1f}, {0.9f, 1.0f}, {0.1f, 0.8f}, {0.4f, 0.2f}}};
    for (const CornerTangent &c : hostsim::tangentBasis(cornersOf(m)))
        EXPECT_EQ(c.sign, 1.0f);
}

TEST(TangentBasis, RefusesListsThatDisagree) {
    TangentBasisMesh m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.normals = m.positions;
    m.uvs = {{0, 0}, {1, 0}};
    m.faceStart = {0, 3};
    EXPECT_THROW(hostsim::tangentBasis(m), std::invalid_argument);
}
