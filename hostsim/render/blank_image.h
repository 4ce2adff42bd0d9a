// A large image of zeros for a bake to shade into, its memory brought in by
// the threads side by side.
#ifndef HOSTSIM_RENDER_BLANK_IMAGE_H
#define HOSTSIM_RENDER_BLANK_IMAGE_H

#include "hostsim/render/renderer.h"

namespace hostsim {

// RenderImage(width, height), the same zeros. Zeroing a fresh image makes
// one thread take a page fault every 4 KiB (some 50 ms for a 2048 x 2048
// map); here `threads` workers (0: all cores) ask the system to map the
// pages first, each a part, and the zeros then go into memory that is
// there. Where the system cannot be asked, it is zeroed as a new image is.
RenderImage blankImage(int width, int height, int threads);

} // namespace hostsim

#endif
