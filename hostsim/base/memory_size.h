// Sizes of memory in messages, and how much memory this process may use:
// large buffers are checked against it before they are allocated, so that a
// request that cannot fit says so instead of failing half-way.
#ifndef HOSTSIM_BASE_MEMORY_SIZE_H
#define HOSTSIM_BASE_MEMORY_SIZE_H

#include <cstdint>
#include <optional>
#include <string>

namespace hostsim {

// "512 bytes", "3.5 KiB", "4.0 GiB".
std::string formatBytes(std::uint64_t bytes);

// The largest size that parseByteSize accepts: 1 EiB, more than any
// machine holds, and far enough from 2^64 that sums of sizes cannot wrap.
constexpr std::uint64_t kMaxByteSize = std::uint64_t{1} << 60;

// A size as a person writes it: a whole number of bytes, or one with a unit
// k, M, G, T, P or E (powers of 1024; "KB" and "KiB" are the same as "k",
// in any case). Empty when the text is no such size or lies beyond
// kMaxByteSize.
std::optional<std::uint64_t> parseByteSize(const std::string &text);

// The physical memory, or less when an address-space or data limit of the
// process is lower (ulimit -v, ulimit -d).
std::uint64_t usableMemory();

// The bytes of a width x height buffer of `perPixel` bytes each; saturates
// instead of overflowing.
std::uint64_t pixelBytes(long long width, long long height, std::uint64_t perPixel);

} // namespace hostsim

#endif
