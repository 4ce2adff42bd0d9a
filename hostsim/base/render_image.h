// The image a render or a bake makes, which the writers and previews take.
#ifndef HOSTSIM_BASE_RENDER_IMAGE_H
#define HOSTSIM_BASE_RENDER_IMAGE_H

#include <cstddef>
#include <vector>

namespace hostsim {

// RGBA, rows from the top; alpha 1 where something was shaded.
struct RenderImage {
    int width = 0, height = 0;
    std::vector<float> pixels;

    RenderImage() = default;
    RenderImage(int w, int h)
        : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0.f) {}
    float *at(int x, int y) {
        return &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) +
                        static_cast<size_t>(x)) *
                       4];
    }
    const float *at(int x, int y) const {
        return &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) +
                        static_cast<size_t>(x)) *
                       4];
    }
};

} // namespace hostsim

#endif
