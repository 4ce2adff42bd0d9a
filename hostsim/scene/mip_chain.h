// The mip levels of an image: each level half the size of the one above it
// (rounded down, at least one texel), down to 1 x 1, every texel the
// area-weighted mean of the texels of the level above that it covers. A
// level keeps the image's channels and sample depth, so that the chain
// costs about a third of the image again, and it is made once, when the
// image is loaded, and only read while rendering.
#ifndef HOSTSIM_SCENE_MIP_CHAIN_H
#define HOSTSIM_SCENE_MIP_CHAIN_H

#include <cstdint>
#include <memory>
#include <vector>

namespace hostsim {

struct Image;

struct MipChain {
    // levels[0] is level 1 (half the image), the last is 1 x 1; the image
    // itself is level 0.
    std::vector<std::unique_ptr<Image>> levels;
};

// The bytes the chain of an image of this size, depth and channel count
// takes, worked out without making it (for the memory budget).
std::uint64_t mipChainBytes(const Image &image);

// The chain of an image; empty for a 1 x 1 image or one without samples.
std::shared_ptr<const MipChain> makeMipChain(const Image &image);

} // namespace hostsim

#endif
