// The stand-in host's block I/O in both modes: values and nested blocks come
// back as written, foreign blocks are skipped whole, and malformed input
// reads as "no block" without reading past the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/io/block_io.h"

using hostsim::BlockReader;
using hostsim::BlockWriter;

namespace {

// Four letters packed into one number, the first in the highest byte: OTHR is 0x4F544852, which
// the text layout test below spells out.
constexpr LWID idOuter = LWID_('O', 'U', 'T', 'R');
constexpr LWID idInner = LWID_('I', 'N', 'N', 'R');
constexpr LWID idOther = LWID_('O', 'T', 'H', 'R');
const LWBlockIdent outer{idOuter, "Outer"};
const LWBlockIdent inner{idInner, "Inner"};
const LWBlockIdent other{idOther, "Other"};
// The lists passed to findBlk end with an entry whose id is 0. What a list leaves out matters as
// much as what it holds: innerList lacks Other, which makes that block a foreign one.
const LWBlockIdent outerList[] = {outer, {0, nullptr}};
const LWBlockIdent innerList[] = {inner, {0, nullptr}};
const LWBlockIdent anyList[] = {outer, inner, other, {0, nullptr}};

// Each TEST_P below runs once with the binary mode and once with the text mode, so its
// expectations must hold for both unless it asks GetParam().
class BothModes : public ::testing::TestWithParam<int> {};

// Writes every kind of value, a foreign block and a nested block.
std::string sample(int mode) {
    BlockWriter w(mode);
    const LWSaveState *s = w.state();
    const char i1[] = {-128, 127};
    const short i2[] = {-32768, 32767};
    // The smallest int is written as a subtraction because 2147483648 does not fit an int, so its
    // negation would not be an int constant.
    const int i4[] = {-2147483647 - 1, 2147483647, 0};
    const unsigned char u1[] = {0, 255};
    const unsigned short u2[] = {65535};
    const unsigned int u4[] = {4294967295u};
    // 0.1f has no exact decimal form of a few digits by nature, and the round trip test compares
    // with ==, so the text form must carry enough digits to give back the same float.
    const float fp[] = {0.1f, -3.5e-20f, 1e30f};
    s->beginBlk(s->writeData, &outer, 0);
    s->writeI1(s->writeData, i1, 2);
    s->writeI2(s->writeData, i2, 2);
    s->writeI4(s->writeData, i4, 3);
    s->writeU1(s->writeData, u1, 2);
    s->writeU2(s->writeData, u2, 1);
    s->writeU4(s->writeData, u4, 1);
    s->writeFP(s->writeData, fp, 3);
    // Quotes, braces, a backslash, a newline and a control character: the characters that could be
    // taken for syntax in a text file must come back as part of the string.
    s->writeStr(s->writeData, "a \"quoted\" {brace} \\ line\nend \x01");
    // The length is given because the data holds a null in the middle: r, a, w, null, z make 5
    // bytes.
    s->write(s->writeData, "raw\0z", 5);
    s->beginBlk(s->writeData, &other, 0);
    // A closing brace inside a string of the foreign block: a skip that counted braces without
    // regard to strings would leave the block too early.
    s->writeStr(s->writeData, "}");
    s->writeI4(s->writeData, i4, 3);
    s->endBlk(s->writeData);
    s->beginBlk(s->writeData, &inner, 0);
    // Outer and Inner are open; Other was closed before and no longer counts.
    EXPECT_EQ(s->depth(s->writeData), 2);
    // Writes the one value i4[1], 2147483647, which the round trip test expects as the only number
    // in the inner block.
    s->writeI4(s->writeData, i4 + 1, 1);
    s->endBlk(s->writeData);
    s->endBlk(s->writeData);
    EXPECT_EQ(w.openBlocks(), 0);
    EXPECT_EQ(w.strayEnds(), 0);
    return w.bytes();
}

} // namespace

// The reads follow the order of the writes in sample(), since the values carry no names to find
// them by. A change to sample() must be made here as well.
TEST_P(BothModes, ValuesAndNestedBlocksRoundTrip) {
    BlockReader r(GetParam(), sample(GetParam()));
    const LWLoadState *l = r.state();
    ASSERT_EQ(l->findBlk(l->readData, outerList), idOuter);
    char i1[2];
    short i2[2];
    int i4[3];
    unsigned char u1[2];
    unsigned short u2[1];
    unsigned int u4[1];
    float fp[3];
    EXPECT_EQ(l->readI1(l->readData, i1, 2), 2);
    EXPECT_EQ(l->readI2(l->readData, i2, 2), 2);
    EXPECT_EQ(l->readI4(l->readData, i4, 3), 3);
    EXPECT_EQ(l->readU1(l->readData, u1, 2), 2);
    EXPECT_EQ(l->readU2(l->readData, u2, 1), 1);
    EXPECT_EQ(l->readU4(l->readData, u4, 1), 1);
    EXPECT_EQ(l->readFP(l->readData, fp, 3), 3);
    EXPECT_EQ(i1[0], -128);
    EXPECT_EQ(i1[1], 127);
    EXPECT_EQ(i2[0], -32768);
    EXPECT_EQ(i2[1], 32767);
    EXPECT_EQ(i4[0], -2147483647 - 1);
    EXPECT_EQ(i4[1], 2147483647);
    EXPECT_EQ(u1[1], 255);
    EXPECT_EQ(u2[0], 65535);
    EXPECT_EQ(u4[0], 4294967295u);
    EXPECT_EQ(fp[0], 0.1f);
    EXPECT_EQ(fp[1], -3.5e-20f);
    EXPECT_EQ(fp[2], 1e30f);
    char str[64];
    EXPECT_GT(l->readStr(l->readData, str, sizeof str), 0);
    EXPECT_STREQ(str, "a \"quoted\" {brace} \\ line\nend \x01");
    char raw[5];
    EXPECT_EQ(l->read(l->readData, raw, 5), 5);
    // Compared with an explicit length, as a plain C string comparison would stop at the null
    // after "raw".
    EXPECT_EQ(std::string(raw, 5), std::string("raw\0z", 5));

    // A block that is not on the list is entered all the same and answers
    // an identifier that is not on it either (binary files hold its code,
    // text files only a token); endBlk skips it whole, its brace-like string
    // included, and the next find enters the next block.
    const LWID foreign = l->findBlk(l->readData, innerList);
    EXPECT_NE(foreign, 0u);
    EXPECT_NE(foreign, idInner);
    if (GetParam() == LWIO_OBJECT) {
        EXPECT_EQ(foreign, idOther);
    }
    EXPECT_EQ(l->depth(l->readData), 2);
    l->endBlk(l->readData);
    EXPECT_EQ(l->depth(l->readData), 1);
    ASSERT_EQ(l->findBlk(l->readData, innerList), idInner);
    EXPECT_EQ(l->depth(l->readData), 2);
    // Reads stop at the end of the block.
    int more[3] = {7, 7, 7};
    // Three values are asked for but the block holds one: the call returns 1, and the 7 checked
    // below shows that the elements past that count are left as they were.
    EXPECT_EQ(l->readI4(l->readData, more, 3), 1);
    EXPECT_EQ(more[0], 2147483647);
    EXPECT_EQ(more[1], 7);
    l->endBlk(l->readData);
    // Nothing more inside the outer block: an empty frame, and its endBlk
    // must not leave the outer block.
    EXPECT_EQ(l->findBlk(l->readData, anyList), 0u);
    l->endBlk(l->readData);
    EXPECT_EQ(l->depth(l->readData), 1);
    l->endBlk(l->readData);
    EXPECT_EQ(r.position(), r.size() - (GetParam() == LWIO_SCENE ? 1 : 0)); // text: final newline
    // Each findBlk above has had its endBlk, those that found a foreign block or nothing included,
    // so no frame is left and no end was one too many.
    EXPECT_EQ(r.openFrames(), 0);
    EXPECT_EQ(r.strayEnds(), 0);
}

TEST_P(BothModes, UnreadContentsAreSkippedAndStringsTruncatedToTheLimit) {
    BlockReader r(GetParam(), sample(GetParam()));
    const LWLoadState *l = r.state();
    ASSERT_EQ(l->findBlk(l->readData, anyList), idOuter);
    // Nothing inside was read, so this one call has to pass over all the values and both nested
    // blocks. The find that follows would otherwise enter one of them, as anyList names them all.
    l->endBlk(l->readData);
    EXPECT_EQ(l->findBlk(l->readData, anyList), 0u); // nothing after it
    // Ends the empty frame of the find that found nothing; a failed find needs its endBlk too.
    l->endBlk(l->readData);

    BlockWriter w(GetParam());
    w.state()->writeStr(w.state()->writeData, "abcdef");
    // The unnamed vector lives until the end of the statement, which is long enough for the call
    // to read from its pointer.
    w.state()->writeI4(w.state()->writeData, std::vector<int>{42}.data(), 1);
    BlockReader r2(GetParam(), w.bytes());
    char buf[4] = {'x', 'x', 'x', 'x'};
    // The limit of 4 includes the closing null, so three characters of "abcdef" fit and the result
    // counts those three.
    EXPECT_EQ(r2.state()->readStr(r2.state()->readData, buf, 4), 3);
    EXPECT_STREQ(buf, "abc");
    int v = 0;
    EXPECT_EQ(r2.state()->readI4(r2.state()->readData, &v, 1), 1); // the rest was consumed
    EXPECT_EQ(v, 42);
}

TEST_P(BothModes, EveryTruncationAndBitFlipReadsSafely) {
    const std::string good = sample(GetParam());
    // Walks whatever blocks and values it finds; under the sanitizers any
    // read past the buffer fails the test.
    auto walk = [&](const std::string &bytes) {
        BlockReader r(GetParam(), bytes);
        const LWLoadState *l = r.state();
        // Each round makes two finds and two ends. A find opens a frame whether or not it finds a
        // block, so the ends stay paired on damaged input and strayEnds must be 0 at the end.
        for (int round = 0; round < 4; ++round) {
            l->findBlk(l->readData, anyList);
            int i4[4];
            char str[16];
            float fp[2];
            l->readI4(l->readData, i4, 4);
            l->readStr(l->readData, str, sizeof str);
            l->readFP(l->readData, fp, 2);
            l->findBlk(l->readData, anyList);
            l->endBlk(l->readData);
            l->endBlk(l->readData);
            // The position may reach the end of the input but not pass it, whatever lengths or
            // braces the damage produced.
            EXPECT_LE(r.position(), bytes.size());
        }
        EXPECT_EQ(r.strayEnds(), 0);
    };
    for (std::size_t n = 0; n < good.size(); ++n) {
        // The first n bytes, from the empty input at n = 0 up to all but the last byte.
        walk(good.substr(0, n));
        std::string flipped = good;
        for (int bit = 0; bit < 8; ++bit) {
            // Computed from the sound byte and not from the flipped one, so that just one bit
            // differs at a time: for 'O', 0x4F, bit 0 gives 0x4E and bit 1 gives 0x4D.
            flipped[n] = static_cast<char>(good[n] ^ (1 << bit));
            walk(flipped);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, BothModes, ::testing::Values(LWIO_OBJECT, LWIO_SCENE),
                         [](const auto &info) {
                             // The suffix shown in the test names, which tells the two modes apart
                             // when one fails.
                             return std::string(info.param == LWIO_OBJECT ? "Binary" : "Text");
                         });

TEST(BlockIo, BinaryLayoutIsCodeLengthAndBigEndianValues) {
    BlockWriter w(LWIO_OBJECT);
    const LWSaveState *s = w.state();
    const int value = 0x01020304;
    const float one = 1.0f;
    s->beginBlk(s->writeData, &outer, 0);
    s->writeI4(s->writeData, &value, 1);
    s->writeFP(s->writeData, &one, 1);
    s->writeStr(s->writeData, "ab");
    s->endBlk(s->writeData);
    // The length 0x0B counts the contents only: 4 bytes for the int, 4 for the float (1.0f is 3F
    // 80 00 00) and 3 for "ab" with its null, with no padding after the odd count. With the 8 byte
    // header that makes 19, given explicitly because the literal holds nulls.
    const std::string expected("OUTR\0\0\0\x0B\x01\x02\x03\x04\x3F\x80\0\0ab\0", 19);
    EXPECT_EQ(w.bytes(), expected);
}

TEST(BlockIo, TextLayoutIsTokensAndWords) {
    BlockWriter w(LWIO_SCENE);
    const LWSaveState *s = w.state();
    const int values[] = {256, -1};
    // Without a token the writer has no name to put after the brace and writes the id in
    // hexadecimal, and the reader must match that number back to the id.
    const LWBlockIdent untokened{idOther, nullptr};
    s->beginBlk(s->writeData, &outer, 0);
    s->writeI4(s->writeData, values, 2);
    s->beginBlk(s->writeData, &untokened, 0);
    s->writeStr(s->writeData, "x");
    s->endBlk(s->writeData);
    s->endBlk(s->writeData);
    // Contents are indented by two spaces for each open block, numbers of one call share a line,
    // and the closing brace stands at the level of its opening one.
    EXPECT_EQ(w.bytes(), "{ Outer\n  256 -1\n  { 0x4F544852\n    \"x\"\n  }\n}\n");
    BlockReader r(LWIO_SCENE, w.bytes());
    const LWBlockIdent list[] = {untokened, {0, nullptr}};
    const LWLoadState *l = r.state();
    EXPECT_EQ(l->findBlk(l->readData, outerList), idOuter);
    l->readI4(l->readData, std::vector<int>(2).data(), 2);
    EXPECT_EQ(l->findBlk(l->readData, list), idOther);
}

TEST(BlockIo, BadBinaryLengthsAndStrayEndsFindNothing) {
    struct Case {
        const char *what;
        std::string bytes;
    };
    // The first length claims 9 bytes where 4 follow. The second, 0xFFFFFFF8, plus the 8 byte
    // header is exactly 2^32, which wraps to 0 in 32 bits, so a bounds check by such a sum would
    // let it through. The third has 6 bytes of an 8 byte header. The explicit sizes keep the nulls
    // in the strings.
    const std::vector<Case> cases = {
        {"length beyond the data", std::string("OUTR\0\0\0\x09\0\0\0\0", 12)},
        {"length near 2^32", std::string("OUTR\xFF\xFF\xFF\xF8\0\0\0\0", 12)},
        {"header cut short", std::string("OUTR\0\0", 6)},
        {"zero code", std::string("\0\0\0\0\0\0\0\0", 8)},
    };
    for (const Case &c : cases) {
        BlockReader r(LWIO_OBJECT, c.bytes);
        const LWLoadState *l = r.state();
        EXPECT_EQ(l->findBlk(l->readData, outerList), 0u) << c.what;
        EXPECT_EQ(l->depth(l->readData), 0) << c.what;
        // Closes the empty frame of the failed find. It must not move the position, as there is no
        // block to skip.
        l->endBlk(l->readData);
        EXPECT_EQ(r.position(), 0u) << c.what;
        l->endBlk(l->readData); // one too many: ignored, counted
        EXPECT_EQ(r.strayEnds(), 1) << c.what;
    }
    // A block inside a block may not reach past its parent's end.
    BlockReader r(LWIO_OBJECT, std::string("OUTR\0\0\0\x08INNR\0\0\0\x04\0\0\0\0", 20));
    const LWLoadState *l = r.state();
    // Outer holds 8 bytes, and the header of Inner uses them all. The 4 bytes Inner claims do
    // exist in the data but lie beyond the end of Outer, so checking against the size of the
    // buffer alone would accept the block.
    ASSERT_EQ(l->findBlk(l->readData, outerList), idOuter);
    EXPECT_EQ(l->findBlk(l->readData, innerList), 0u);
}

TEST(BlockIo, FilesRoundTripAndMissingFilesOpenToNull) {
    const std::string path = ::testing::TempDir() + "block_io_test.lws";
    // Both modes use the same path, so the second pass also shows that writeFile replaces what an
    // earlier one left.
    for (int mode : {LWIO_OBJECT, LWIO_SCENE}) {
        BlockWriter w(mode);
        w.state()->beginBlk(w.state()->writeData, &outer, 0);
        w.state()->writeStr(w.state()->writeData, "file");
        w.state()->endBlk(w.state()->writeData);
        ASSERT_TRUE(w.writeFile(path));
        auto r = BlockReader::openFile(mode, path);
        ASSERT_TRUE(r);
        const LWLoadState *l = r->state();
        ASSERT_EQ(l->findBlk(l->readData, outerList), idOuter);
        char buf[8];
        l->readStr(l->readData, buf, sizeof buf);
        EXPECT_STREQ(buf, "file");
    }
    std::remove(path.c_str());
    EXPECT_EQ(BlockReader::openFile(LWIO_SCENE, path + ".missing"), nullptr);
}

TEST(BlockIo, TheFirstProblemIsKeptWithItsKindAndPlace) {
    using hostsim::BlockProblem;
    // Most significant byte first, as the binary layout has it: 100 becomes 00 00 00 64. Each cast
    // keeps the low 8 bits of the shifted value.
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    auto blk = [&](const char *code, const std::string &contents) {
        // Exactly four characters are taken from code, since the zero code would otherwise end at
        // its first null and give an empty string. The length leaves out the 8 byte header:
        // blk("INNR", be32(8)) is 12 bytes long and says 4.
        return std::string(code, 4) + be32(static_cast<std::uint32_t>(contents.size())) + contents;
    };
    const LWBlockIdent skippable{LWID_('S', 'K', 'I', 'P'), "Skip"};
    // One input and the problem it must give, where an empty kind means none. `at` comes last and
    // has a default, so that the binary rows can leave it out.
    struct Case {
        const char *what;
        int mode;
        std::string bytes;
        bool allowSkip;
        std::optional<BlockProblem> kind;
        std::size_t offset; // binary: bytes; text: where `at` first occurs
        std::string at = {};
    };
    // Outer's header is at 0, the 7 at 8, Inner's header at 12 and the 8 at 20, 24 bytes in all.
    // Hence the offsets below: 12 is where the nested block begins, 24 the first byte after
    // Inner's value. Cut by one byte, Outer claims 16 bytes where 15 are left, so the problem is
    // placed at 0.
    const std::string sound = blk("OUTR", be32(7) + blk("INNR", be32(8)));
    const std::vector<Case> cases = {
        {"sound", LWIO_OBJECT, sound, false, std::nullopt, 0},
        {"a value left in a block", LWIO_OBJECT,
         blk("OUTR", be32(7) + blk("INNR", be32(8) + be32(9))), false, BlockProblem::Unread, 24},
        {"a block not asked for", LWIO_OBJECT, blk("OUTR", be32(7) + blk("OTHR", be32(8))), false,
         BlockProblem::Unread, 12},
        {"a block that may go unread", LWIO_OBJECT,
         blk("OUTR", be32(7) + blk("INNR", be32(8) + blk("SKIP", be32(1)))), true, std::nullopt, 0},
        {"the same, not allowed", LWIO_OBJECT,
         blk("OUTR", be32(7) + blk("INNR", be32(8) + blk("SKIP", be32(1)))), false,
         BlockProblem::Unread, 24},
        {"cut short", LWIO_OBJECT, sound.substr(0, sound.size() - 1), false,
         BlockProblem::Truncated, 0},
        {"a length past the enclosing block", LWIO_OBJECT,
         blk("OUTR", be32(7) + "INNR" + be32(100)) + std::string(100, '\0'), false,
         BlockProblem::Malformed, 12},
        {"a zero code", LWIO_OBJECT, blk("OUTR", be32(7) + blk("\0\0\0\0", be32(8))), false,
         BlockProblem::Malformed, 12},
        {"data after the last block", LWIO_OBJECT, sound + "junk", false, BlockProblem::Unread,
         sound.size()},
        {"sound", LWIO_SCENE, "{ Outer 7 { Inner 8 } }\n", false, std::nullopt, 0},
        {"a value left in a block", LWIO_SCENE, "{ Outer 7 { Inner 8 9 } }", false,
         BlockProblem::Unread, 0, "9"},
        {"a block not asked for", LWIO_SCENE, "{ Outer 7 { Other 8 } }", false,
         BlockProblem::Unread, 0, "{ Other"},
        {"a block that may go unread", LWIO_SCENE, "{ Outer 7 { Inner 8 { Skip 1 \"}\" } } }", true,
         std::nullopt, 0},
        {"the same, not allowed", LWIO_SCENE, "{ Outer 7 { Inner 8 { Skip 1 \"}\" } } }", false,
         BlockProblem::Unread, 0, "{ Skip"},
        {"cut short", LWIO_SCENE, "{ Outer 7 { Inner 8", false, BlockProblem::Truncated, 0,
         "{ Inner"},
        {"a brace without a token", LWIO_SCENE, "{ Outer 7 { \"x\" } }", false,
         BlockProblem::Malformed, 0, "{ \"x\""},
        {"garbage for a value", LWIO_SCENE, "{ Outer 7x { Inner 8 } }", false,
         BlockProblem::Malformed, 0, "7x"},
        {"data after the last block", LWIO_SCENE, "{ Outer 7 { Inner 8 } } 5\n", false,
         BlockProblem::Unread, 0, "5"},
    };
    for (const Case &c : cases) {
        const std::string what =
            std::string(c.mode == LWIO_OBJECT ? "binary, " : "text, ") + c.what;
        BlockReader r(c.mode, c.bytes);
        // Names the one kind of block that may be skipped. The Skip inputs appear twice in the
        // table, and this call alone decides whether they are a problem.
        if (c.allowSkip)
            r.allowUnread(skippable);
        const LWLoadState *l = r.state();
        int value = 0;
        // All cases go through the same reads, one value in Outer and one in Inner, so anything
        // else in the input counts as unread. The results are not checked, because in the damaged
        // cases a find or a read may fail; the two ends still pair with the two finds.
        l->findBlk(l->readData, outerList);
        l->readI4(l->readData, &value, 1);
        l->findBlk(l->readData, innerList);
        l->readI4(l->readData, &value, 1);
        l->endBlk(l->readData);
        l->endBlk(l->readData);
        // Asked for only after the last endBlk, as data after the outermost block is among the
        // problems expected.
        const auto problem = r.problem();
        // Fatal, because the checks below dereference c.kind: once both agree, a problem that is
        // present means the kind is there too.
        ASSERT_EQ(problem.has_value(), c.kind.has_value()) << what;
        if (!problem)
            continue;
        EXPECT_EQ(problem->kind, *c.kind) << what;
        // Rows with `at` are placed by searching the input for it, so that text must not occur
        // earlier in the row's bytes; the others use the offset as given.
        EXPECT_EQ(problem->offset, c.at.empty() ? c.offset : c.bytes.find(c.at)) << what;
    }
}
