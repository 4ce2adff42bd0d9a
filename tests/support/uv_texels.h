// A UV layout's texels as a list of their own, for the tests and benchmarks
// that look at every texel (a bake reads the UVLayout itself).
#ifndef TESTS_SUPPORT_UV_TEXELS_H
#define TESTS_SUPPORT_UV_TEXELS_H

#include <cstddef>
#include <vector>

#include "hostsim/base/parallel.h"
#include "hostsim/render/uv_layout.h"

namespace hostsim {

inline std::vector<UVTexel> rasterizeUVLayout(const Mesh &mesh, int size) {
    const UVLayout layout(mesh, size);
    std::vector<UVTexel> texels(layout.size());
    parallelChunks(texels.size(), 4096, 0, [&](size_t i0, size_t i1) {
        for (size_t i = i0; i != i1; ++i)
            texels[i] = layout.texel(i);
    });
    return texels;
}

} // namespace hostsim

#endif
