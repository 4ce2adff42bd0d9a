// A minimal in-memory LWMeshInfo for unit tests: points, an optional deformed
// pose and polygons by point index. Handles are indices counted from 1.
#ifndef ONDLE_TESTS_SUPPORT_FAKE_MESH_H
#define ONDLE_TESTS_SUPPORT_FAKE_MESH_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/meshinfo.h"

// Serves a mesh from plain vectors through a host-style function table. info() fills the table and
// returns a pointer into this object, which therefore must outlive the handle and stay where it
// is. The functions find their mesh through priv, so several fakes can be in use together.
struct FakeMesh {
    std::vector<std::array<float, 3>> points;
    // If filled, it needs an entry for each point that is queried, as at() throws otherwise.
    std::vector<std::array<float, 3>> other; // empty: same as points
    std::vector<std::vector<int>> polygons;
    std::vector<std::string> tags; // surface tag per polygon; empty: none
    // Destroying only counts; the data stays usable and info() can be called again.
    int destroyed = 0;

    // Index 0 becomes handle 1, which keeps the null handle from naming a point.
    static LWPntID point(int i) { return reinterpret_cast<LWPntID>(static_cast<std::uintptr_t>(i + 1)); }
    static LWPolID polygon(int i) { return reinterpret_cast<LWPolID>(static_cast<std::uintptr_t>(i + 1)); }

    LWMeshInfoID info() {
        // Set on each call, so a copied FakeMesh refers to itself once its own info() has run.
        record_.priv = this;
        record_.destroy = [](LWMeshInfoID m) { self(m).destroyed++; };
        record_.numPoints = [](LWMeshInfoID m) { return static_cast<int>(self(m).points.size()); };
        record_.numPolygons = [](LWMeshInfoID m) { return static_cast<int>(self(m).polygons.size()); };
        record_.scanPolys = [](LWMeshInfoID m, LWPolScanFunc *f, void *d) {
            // The first non-zero answer from the callback ends the scan and is returned.
            for (size_t i = 0; i < self(m).polygons.size(); ++i)
                if (int r = f(d, polygon(static_cast<int>(i))))
                    return r;
            return 0;
        };
        record_.pntBasePos = [](LWMeshInfoID m, LWPntID p, LWFVector out) {
            const auto &v = self(m).points.at(index(p));
            out[0] = v[0], out[1] = v[1], out[2] = v[2];
        };
        record_.pntOtherPos = [](LWMeshInfoID m, LWPntID p, LWFVector out) {
            const FakeMesh &s = self(m);
            const auto &v = s.other.empty() ? s.points.at(index(p)) : s.other.at(index(p));
            out[0] = v[0], out[1] = v[1], out[2] = v[2];
        };
        record_.polSize = [](LWMeshInfoID m, LWPolID p) {
            return static_cast<int>(self(m).polygons.at(index(p)).size());
        };
        record_.polVertex = [](LWMeshInfoID m, LWPolID p, int i) {
            // For a polygon {0, 1, 4, 3}, i = 2 gives point 4, whose handle is 5.
            return point(self(m).polygons.at(index(p)).at(static_cast<size_t>(i)));
        };
        // The tag ID is ignored. The text belongs to tags and lasts until that entry changes.
        record_.polTag = [](LWMeshInfoID m, LWPolID p, LWID) -> const char * {
            const FakeMesh &s = self(m);
            return s.tags.empty() ? nullptr : s.tags.at(index(p)).c_str();
        };
        return &record_;
    }

private:
    static FakeMesh &self(LWMeshInfoID m) { return *static_cast<FakeMesh *>(m->priv); }
    // Undoes the offset of 1. A null handle wraps to the largest index, which at() then rejects.
    template <class H> static size_t index(H h) {
        return static_cast<size_t>(reinterpret_cast<std::uintptr_t>(h) - 1);
    }
    LWMeshInfo record_{};
};

#endif
