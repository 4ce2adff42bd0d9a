// libFuzzer target: a shader instance's load over arbitrary data, in both
// block modes (the first byte picks the mode).
#include "fuzz/instance_load_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    return ondlefuzz::loadInstanceInput(data, size);
}
