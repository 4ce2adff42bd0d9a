// The work runs in double precision on the mesh's float values. "No
// length" means below the smallest normal float, as in the standard's own
// single-precision arithmetic, so that the same triangles count as having
// no UV area or no direction.
#include "hostsim/scene/tangent_basis.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "hostsim/scene/vec_math.h"

namespace hostsim {

namespace {

bool notZero(double x) {
    return std::fabs(x) > static_cast<double>(FLT_MIN);
}

bool notZero(const Vec3 &v) {
    return notZero(v[0]) || notZero(v[1]) || notZero(v[2]);
}

Vec3 sub(const Vec3 &a, const Vec3 &b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3 scaled(double s, const Vec3 &v) {
    return {s * v[0], s * v[1], s * v[2]};
}

Vec3 normalised(const Vec3 &v) {
    return scaled(1.0 / std::sqrt(dot(v, v)), v);
}

// v without its part along the unit normal n, at length 1 when it has any.
Vec3 inPlane(const Vec3 &v, const Vec3 &n) {
    const Vec3 p = sub(v, scaled(dot(n, v), n));
    return notZero(p) ? normalised(p) : p;
}

struct Triangle {
    std::size_t corner[3]; // the mesh's corners
    int vertex[3];         // their welded vertices
    int face = 0;
    int quadPartner = -1; // the quad's other half
    bool degenerate = false;
    bool anyGroup = true; // no UV area (or no tangent length): joins any group
    bool preserving = false;
    double uvArea = 0.0; // twice the signed area in UV
    Vec3 os{}, ot{};     // unit tangent and bitangent, or what the UVs gave
    int neighbour[3] = {-1, -1, -1}; // across the edge from corner i to corner i + 1
    int group[3] = {-1, -1, -1};
};

struct Group {
    int vertex = 0;
    bool preserving = false;
    std::vector<int> triangles;
};

// A vertex is a corner's position, normal and UV, equal as floats (so 0 and
// -0 are one value).
struct VertexKey {
    float v[8];
    bool operator==(const VertexKey &o) const {
        for (int i = 0; i < 8; ++i)
            if (!(v[i] == o.v[i]))
                return false;
        return true;
    }
};

struct VertexKeyHash {
    std::size_t operator()(const VertexKey &k) const {
        std::uint64_t h = 1469598103934665603ull;
        for (float f : k.v) {
            const float g = f == 0.0f ? 0.0f : f;
            std::uint32_t bits;
            std::memcpy(&bits, &g, sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
        }
        return static_cast<std::size_t>(h);
    }
};

std::vector<int> weldCorners(const TangentBasisMesh &mesh) {
    std::unordered_map<VertexKey, int, VertexKeyHash> ids;
    ids.reserve(mesh.positions.size());
    std::vector<int> vertex(mesh.positions.size());
    for (std::size_t c = 0; c < mesh.positions.size(); ++c) {
        const VertexKey key{{mesh.positions[c][0], mesh.positions[c][1], mesh.positions[c][2],
                             mesh.normals[c][0], mesh.normals[c][1], mesh.normals[c][2],
                             mesh.uvs[c][0], mesh.uvs[c][1]}};
        vertex[c] = ids.emplace(key, static_cast<int>(ids.size())).first->second;
    }
    return vertex;
}

double uvDistance2(const TangentBasisMesh &m, std::size_t a, std::size_t b) {
    const double du = static_cast<double>(m.uvs[a][0]) - m.uvs[b][0];
    const double dv = static_cast<double>(m.uvs[a][1]) - m.uvs[b][1];
    return du * du + dv * dv;
}

double positionDistance2(const TangentBasisMesh &m, std::size_t a, std::size_t b) {
    const Vec3 d = sub(widen(m.positions[a]), widen(m.positions[b]));
    return dot(d, d);
}

// The triangles of the faces, in face order.
std::vector<Triangle> splitFaces(const TangentBasisMesh &mesh, const std::vector<int> &vertex) {
    std::vector<Triangle> triangles;
    triangles.reserve(mesh.positions.size());
    const auto add = [&](int face, std::size_t a, std::size_t b, std::size_t c) {
        Triangle t;
        t.face = face;
        t.corner[0] = a, t.corner[1] = b, t.corner[2] = c;
        for (int i = 0; i < 3; ++i)
            t.vertex[i] = vertex[t.corner[i]];
        triangles.push_back(t);
    };
    for (std::size_t f = 0; f < mesh.faceCount(); ++f) {
        const std::size_t first = mesh.faceStart[f];
        const std::size_t count = mesh.faceStart[f + 1] - first;
        const int face = static_cast<int>(f);
        if (count < 3)
            continue;
        if (count == 4) {
            const std::size_t c0 = first, c1 = first + 1, c2 = first + 2, c3 = first + 3;
            const double uv02 = uvDistance2(mesh, c0, c2), uv13 = uvDistance2(mesh, c1, c3);
            const bool diagonal02 =
                uv02 < uv13 || (!(uv13 < uv02) &&
                                !(positionDistance2(mesh, c1, c3) < positionDistance2(mesh, c0, c2)));
            if (diagonal02) {
                add(face, c0, c1, c2);
                add(face, c0, c2, c3);
            } else {
                add(face, c0, c1, c3);
                add(face, c1, c2, c3);
            }
            const int second = static_cast<int>(triangles.size()) - 1;
            triangles[static_cast<std::size_t>(second)].quadPartner = second - 1;
            triangles[static_cast<std::size_t>(second) - 1].quadPartner = second;
            continue;
        }
        for (std::size_t i = 1; i + 1 < count; ++i)
            add(face, first, first + i, first + i + 1);
    }
    return triangles;
}

// The triangle's own tangent and bitangent from its UV derivatives.
void describeTriangle(const TangentBasisMesh &mesh, Triangle &t) {
    const Vec3f &q0 = mesh.positions[t.corner[0]], &q1 = mesh.positions[t.corner[1]],
                &q2 = mesh.positions[t.corner[2]];
    t.degenerate = q0 == q1 || q0 == q2 || q1 == q2;
    const Vec3 p0 = widen(q0), p1 = widen(q1), p2 = widen(q2);
    const auto &w0 = mesh.uvs[t.corner[0]], &w1 = mesh.uvs[t.corner[1]], &w2 = mesh.uvs[t.corner[2]];
    const double s21 = static_cast<double>(w1[0]) - w0[0], t21 = static_cast<double>(w1[1]) - w0[1];
    const double s31 = static_cast<double>(w2[0]) - w0[0], t31 = static_cast<double>(w2[1]) - w0[1];
    const Vec3 d1 = sub(p1, p0), d2 = sub(p2, p0);
    t.uvArea = s21 * t31 - t21 * s31;
    t.preserving = t.uvArea > 0.0;
    t.os = sub(scaled(t31, d1), scaled(t21, d2));
    t.ot = sub(scaled(s21, d2), scaled(s31, d1));
    if (!notZero(t.uvArea))
        return;
    const double area = std::fabs(t.uvArea);
    const double sign = t.preserving ? 1.0 : -1.0;
    const double lengthS = std::sqrt(dot(t.os, t.os)), lengthT = std::sqrt(dot(t.ot, t.ot));
    if (notZero(lengthS))
        t.os = scaled(sign / lengthS, t.os);
    if (notZero(lengthT))
        t.ot = scaled(sign / lengthT, t.ot);
    if (notZero(lengthS / area) && notZero(lengthT / area))
        t.anyGroup = false;
}

// Both halves of a quad get one handedness: the larger half's, or the
// half's that has UV area at all.
void matchQuadHalves(std::vector<Triangle> &triangles) {
    for (std::size_t a = 0; a < triangles.size(); ++a) {
        const int partner = triangles[a].quadPartner;
        if (partner < static_cast<int>(a))
            continue; // each quad once, from its first half
        Triangle &first = triangles[a];
        Triangle &second = triangles[static_cast<std::size_t>(partner)];
        if (first.degenerate || second.degenerate || first.preserving == second.preserving)
            continue;
        const bool firstDecides =
            second.anyGroup || std::fabs(first.uvArea) >= std::fabs(second.uvArea);
        if (firstDecides)
            second.preserving = first.preserving;
        else
            first.preserving = second.preserving;
    }
}

// Neighbours across edges, between triangles that run along a shared edge
// in opposite directions (welded vertices), degenerate ones left out.
void findNeighbours(std::vector<Triangle> &triangles) {
    std::unordered_map<std::uint64_t, std::vector<std::pair<int, int>>> open;
    const auto key = [](int from, int to) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(from)) << 32) |
               static_cast<std::uint32_t>(to);
    };
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        Triangle &tri = triangles[t];
        if (tri.degenerate)
            continue;
        for (int i = 0; i < 3; ++i) {
            const int from = tri.vertex[i], to = tri.vertex[(i + 1) % 3];
            auto reverse = open.find(key(to, from));
            if (reverse != open.end() && !reverse->second.empty()) {
                const auto [other, edge] = reverse->second.front();
                reverse->second.erase(reverse->second.begin());
                tri.neighbour[i] = other;
                triangles[static_cast<std::size_t>(other)].neighbour[edge] = static_cast<int>(t);
            } else {
                open[key(from, to)].push_back({static_cast<int>(t), i});
            }
        }
    }
}

int cornerOf(const Triangle &t, int vertex) {
    for (int i = 0; i < 3; ++i)
        if (t.vertex[i] == vertex)
            return i;
    return -1;
}

// Gathers into group g the triangles that reach its vertex through edges
// from triangle `start`, depth first, the edge after the vertex first.
void growGroup(std::vector<Triangle> &triangles, std::vector<Group> &groups, int g, int start) {
    std::vector<int> pending{start};
    while (!pending.empty()) {
        const int t = pending.back();
        pending.pop_back();
        Triangle &tri = triangles[static_cast<std::size_t>(t)];
        Group &group = groups[static_cast<std::size_t>(g)];
        const int i = cornerOf(tri, group.vertex);
        if (i < 0 || tri.group[i] != -1)
            continue;
        // A triangle without UV area takes the handedness of the first
        // group that reaches it.
        if (tri.anyGroup && tri.group[0] == -1 && tri.group[1] == -1 && tri.group[2] == -1)
            tri.preserving = group.preserving;
        if (tri.preserving != group.preserving)
            continue;
        group.triangles.push_back(t);
        tri.group[i] = g;
        const int after = tri.neighbour[i], before = tri.neighbour[(i + 2) % 3];
        if (before >= 0)
            pending.push_back(before);
        if (after >= 0)
            pending.push_back(after);
    }
}

std::vector<Group> formGroups(std::vector<Triangle> &triangles) {
    std::vector<Group> groups;
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        if (triangles[t].degenerate)
            continue;
        for (int i = 0; i < 3; ++i) {
            Triangle &tri = triangles[t];
            // A triangle without UV area starts no group: it only joins one
            // that reaches it.
            if (tri.anyGroup || tri.group[i] != -1)
                continue;
            const int g = static_cast<int>(groups.size());
            groups.push_back({tri.vertex[i], tri.preserving, {static_cast<int>(t)}});
            tri.group[i] = g;
            const int after = tri.neighbour[i], before = tri.neighbour[(i + 2) % 3];
            if (after >= 0)
                growGroup(triangles, groups, g, after);
            if (before >= 0)
                growGroup(triangles, groups, g, before);
        }
    }
    return groups;
}

// What a triangle gives a corner of its group: its tangent and bitangent in
// the corner's normal plane, and its angle there.
struct CornerShare {
    Vec3 os, ot;
    double angle;
};

CornerShare shareAt(const TangentBasisMesh &mesh, const Triangle &t, int i) {
    const Vec3 n = widen(mesh.normals[t.corner[i]]);
    const Vec3 p = widen(mesh.positions[t.corner[i]]);
    const Vec3 before = inPlane(sub(widen(mesh.positions[t.corner[(i + 2) % 3]]), p), n);
    const Vec3 after = inPlane(sub(widen(mesh.positions[t.corner[(i + 1) % 3]]), p), n);
    const double c = std::clamp(dot(before, after), -1.0, 1.0);
    return {inPlane(t.os, n), inPlane(t.ot, n), std::acos(c)};
}

// The corners' tangents, group by group: the angle-weighted mean over the
// group's triangles whose tangent and bitangent are within the standard's
// threshold of the corner's own triangle's, which at its 180 degrees leaves
// out only exact opposites (and never the other half of the same face or a
// triangle without UV area).
void tangentsOfGroups(const TangentBasisMesh &mesh, const std::vector<Triangle> &triangles,
                      const std::vector<Group> &groups, std::vector<CornerTangent> &out,
                      std::vector<char> &written) {
    const double threshold = -1.0; // the cosine of the standard's 180 degrees
    std::vector<CornerShare> shares;
    std::vector<int> members;
    std::map<std::vector<int>, Vec3> made;
    for (const Group &g : groups) {
        shares.clear();
        for (int t : g.triangles) {
            const Triangle &tri = triangles[static_cast<std::size_t>(t)];
            shares.push_back(shareAt(mesh, tri, cornerOf(tri, g.vertex)));
        }
        made.clear();
        for (std::size_t l = 0; l < g.triangles.size(); ++l) {
            const Triangle &own = triangles[static_cast<std::size_t>(g.triangles[l])];
            members.clear();
            for (std::size_t m = 0; m < g.triangles.size(); ++m) {
                const Triangle &other = triangles[static_cast<std::size_t>(g.triangles[m])];
                const bool similar = own.anyGroup || other.anyGroup || own.face == other.face ||
                                     (dot(shares[l].os, shares[m].os) > threshold &&
                                      dot(shares[l].ot, shares[m].ot) > threshold);
                if (similar)
                    members.push_back(static_cast<int>(m));
            }
            // Nearly always every triangle of the group: the map then holds
            // one list, found again at once.
            auto found = made.find(members);
            if (found == made.end()) {
                Vec3 sum{0, 0, 0};
                for (int m : members) {
                    if (triangles[static_cast<std::size_t>(g.triangles[static_cast<std::size_t>(m)])]
                            .anyGroup)
                        continue;
                    const CornerShare &s = shares[static_cast<std::size_t>(m)];
                    for (int k = 0; k < 3; ++k)
                        sum[k] += s.angle * s.os[k];
                }
                // Nothing in the group gives a direction (only triangles
                // without UV area): the standard's default tangent.
                found = made.emplace(members, notZero(sum) ? normalised(sum) : Vec3{1, 0, 0})
                            .first;
            }
            const std::size_t corner = own.corner[cornerOf(own, g.vertex)];
            CornerTangent &c = out[corner];
            for (int k = 0; k < 3; ++k)
                c.tangent[k] = static_cast<float>(found->second[k]);
            c.sign = g.preserving ? 1.0f : -1.0f;
            written[corner] = 1;
        }
    }
}

// Corners of triangles with two corners at one position: each takes the
// first corner of the same vertex in a triangle that is not so; the corner
// of a quad's degenerate half that its other half lacks takes that half's
// corner at the same position.
void fillDegenerateCorners(const TangentBasisMesh &mesh, const std::vector<Triangle> &triangles,
                           std::vector<CornerTangent> &out, std::vector<char> &written) {
    std::unordered_map<int, std::size_t> firstCorner;
    for (const Triangle &t : triangles)
        if (!t.degenerate)
            for (int i = 0; i < 3; ++i)
                firstCorner.emplace(t.vertex[i], t.corner[i]);
    for (const Triangle &t : triangles) {
        if (!t.degenerate)
            continue;
        const bool inQuad = t.quadPartner >= 0 &&
                            !triangles[static_cast<std::size_t>(t.quadPartner)].degenerate;
        for (int i = 0; i < 3; ++i) {
            const std::size_t corner = t.corner[i];
            if (written[corner])
                continue; // a corner the quad's other half holds
            if (inQuad) {
                const Triangle &good = triangles[static_cast<std::size_t>(t.quadPartner)];
                for (int j = 0; j < 3; ++j)
                    if (mesh.positions[good.corner[j]] == mesh.positions[corner]) {
                        out[corner] = out[good.corner[j]];
                        written[corner] = 1;
                        break;
                    }
                continue;
            }
            const auto found = firstCorner.find(t.vertex[i]);
            if (found != firstCorner.end()) {
                out[corner] = out[found->second];
                written[corner] = 1;
            }
        }
    }
}

void checkSizes(const TangentBasisMesh &mesh) {
    const std::size_t corners = mesh.positions.size();
    if (mesh.normals.size() != corners || mesh.uvs.size() != corners || mesh.faceStart.empty() ||
        mesh.faceStart.front() != 0 || mesh.faceStart.back() != corners ||
        !std::is_sorted(mesh.faceStart.begin(), mesh.faceStart.end()))
        throw std::invalid_argument("tangent basis: the faces, positions, normals and UVs "
                                    "do not agree in number");
}

} // namespace

std::vector<std::array<std::size_t, 3>> tangentBasisTriangles(const TangentBasisMesh &mesh) {
    checkSizes(mesh);
    std::vector<std::array<std::size_t, 3>> out;
    for (const Triangle &t : splitFaces(mesh, weldCorners(mesh)))
        out.push_back({t.corner[0], t.corner[1], t.corner[2]});
    return out;
}

std::vector<CornerTangent> tangentBasis(const TangentBasisMesh &mesh) {
    checkSizes(mesh);
    const std::size_t corners = mesh.positions.size();
    const std::vector<int> vertex = weldCorners(mesh);
    std::vector<Triangle> triangles = splitFaces(mesh, vertex);
    for (Triangle &t : triangles)
        describeTriangle(mesh, t);
    matchQuadHalves(triangles);
    findNeighbours(triangles);
    const std::vector<Group> groups = formGroups(triangles);
    // The standard's value for a corner that nothing reaches.
    std::vector<CornerTangent> out(corners, CornerTangent{{1, 0, 0}, -1.0f});
    std::vector<char> written(corners, 0);
    tangentsOfGroups(mesh, triangles, groups, out, written);
    fillDegenerateCorners(mesh, triangles, out, written);
    return out;
}

} // namespace hostsim
