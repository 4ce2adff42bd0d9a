// Saving into and loading from the stand-in host's block I/O in tests, with
// the block conventions checked on every use: every block begun is ended,
// every findBlk is followed by exactly one endBlk.
#ifndef ONDLE_TESTS_PARAMLIB_BLOCK_HELPERS_H
#define ONDLE_TESTS_PARAMLIB_BLOCK_HELPERS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hostsim/io/block_io.h"

template <class Save> std::string savedWith(int mode, Save &&save) {
    hostsim::BlockWriter w(mode);
    save(w.state());
    EXPECT_EQ(w.openBlocks(), 0);
    EXPECT_EQ(w.strayEnds(), 0);
    return w.bytes();
}

// Returns where the reader stopped.
template <class Load> std::size_t loadedWith(int mode, const std::string &bytes, Load &&load) {
    hostsim::BlockReader r(mode, bytes);
    load(r.state());
    EXPECT_EQ(r.finds(), r.ends());
    EXPECT_EQ(r.strayEnds(), 0);
    EXPECT_EQ(r.openFrames(), 0);
    return r.position();
}

// Pieces of binary data, for exact expectations and crafted input.
inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
inline std::string be16(std::uint16_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string cstr(const std::string &s) {
    return s + std::string(1, '\0');
}
inline std::string block(const char *code, const std::string &contents) {
    return std::string(code, 4) + be32(static_cast<std::uint32_t>(contents.size())) + contents;
}

#endif
