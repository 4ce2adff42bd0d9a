// Typed value tables: what a table writes, and which rows an entry fills on
// load (by name and type code, never by position).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "paramlib/block_ids.h"
#include "paramlib/plugin_data.h"
#include "tests/paramlib/block_helpers.h"

using namespace ondle;

namespace {

class PluginDataModes : public ::testing::TestWithParam<int> {};

std::string nameOf(const ::testing::TestParamInfo<int> &info) {
    return info.param == LWIO_OBJECT ? "Binary" : "Text";
}

std::string save(int mode, const std::vector<PluginDataParam> &rows) {
    std::vector<PluginDataParam> table = rows;
    table.push_back({});
    return savedWith(mode, [&](const LWSaveState *s) { savePluginData(s, table.data()); });
}

void load(int mode, const std::string &bytes, const std::vector<PluginDataParam> &rows) {
    std::vector<PluginDataParam> table = rows;
    table.push_back({});
    loadedWith(mode, bytes, [&](const LWLoadState *l) { loadPluginData(l, table.data()); });
}

PluginDataParam row(const char *name, std::uint32_t code, void *value, int count = 1) {
    return {name, code, value, count, nullptr, nullptr};
}

std::string pdpr(const char *name, std::uint32_t code, const std::string &elements) {
    return block("PDPR", cstr(name) + be32(code) + elements);
}

} // namespace

TEST(PluginData, DoublesAreBigEndianBytesInOneCall) {
    // Count the host calls through a copy of the writer's record.
    static int u1Calls;
    static void (*realWriteU1)(void *, const unsigned char *, int);
    hostsim::BlockWriter w(LWIO_OBJECT);
    LWSaveState counting = *w.state();
    realWriteU1 = counting.writeU1;
    u1Calls = 0;
    counting.writeU1 = [](void *d, const unsigned char *v, int n) {
        ++u1Calls;
        realWriteU1(d, v, n);
    };
    const double values[] = {1.0, -0.5};
    writeDoubles(&counting, values, 2);
    EXPECT_EQ(u1Calls, 1);
    EXPECT_EQ(w.bytes(), std::string("\x3F\xF0\0\0\0\0\0\0\xBF\xE0\0\0\0\0\0\0", 16));

    // A host that delivers a double and a half: one whole value is rebuilt
    // and reported, the rest of the storage is left alone.
    hostsim::BlockReader r(LWIO_OBJECT, w.bytes().substr(0, 12));
    double back[2] = {7.0, 7.0};
    EXPECT_EQ(readDoubles(r.state(), back, 2), 1);
    EXPECT_EQ(back[0], 1.0);
    EXPECT_EQ(back[1], 7.0);
}

TEST_P(PluginDataModes, EveryPlainTypeRoundTrips) {
    unsigned char bin[3] = {0, 128, 255};
    double dbl[2] = {-1e300, 0.1};
    float flt[2] = {1.5f, -0.0f};
    int ints[2] = {-7, 2147483647};
    char str[16] = "hello \"world\"";
    unsigned int unt[1] = {4000000000u};
    int usr = 41;
    PluginDataParam user = row("user", PUSR, &usr);
    user.userSave = [](const LWSaveState *s, void *v) {
        const int doubled = *static_cast<int *>(v) * 2;
        s->writeI4(s->writeData, &doubled, 1);
    };
    user.userLoad = [](const LWLoadState *l, void *v) {
        l->readI4(l->readData, static_cast<int *>(v), 1);
    };
    const std::string bytes =
        save(GetParam(), {row("bin", PBIN, bin, 3), row("dbl", PDBL, dbl, 2),
                          row("flt", PFLT, flt, 2), row("int", PINT, ints, 2),
                          row("str", PSTR, str, 16), row("unt", PUNT, unt, 1), user});

    unsigned char bin2[3] = {};
    double dbl2[2] = {};
    float flt2[2] = {};
    int ints2[2] = {};
    char str2[16] = {};
    unsigned int unt2[1] = {};
    int usr2 = 0;
    user.valuePtr = &usr2;
    load(GetParam(), bytes,
         {row("bin", PBIN, bin2, 3), row("dbl", PDBL, dbl2, 2), row("flt", PFLT, flt2, 2),
          row("int", PINT, ints2, 2), row("str", PSTR, str2, 16), row("unt", PUNT, unt2, 1), user});
    EXPECT_EQ(std::memcmp(bin, bin2, sizeof bin), 0);
    EXPECT_EQ(dbl2[0], -1e300);
    EXPECT_EQ(dbl2[1], 0.1);
    EXPECT_EQ(flt2[0], 1.5f);
    EXPECT_TRUE(std::signbit(flt2[1]));
    EXPECT_EQ(ints2[0], -7);
    EXPECT_EQ(ints2[1], 2147483647);
    EXPECT_STREQ(str2, "hello \"world\"");
    EXPECT_EQ(unt2[0], 4000000000u);
    EXPECT_EQ(usr2, 82);
}

TEST(PluginData, RowsWithoutStorageAreNeitherCountedNorWritten) {
    int a = 1, b = 2;
    // Null rows first, between and last: the count is always the number of
    // PDPR blocks that follow it.
    const std::string bytes =
        save(LWIO_OBJECT, {row("x", PINT, nullptr), row("a", PINT, &a), row("y", PINT, nullptr),
                           row("b", PINT, &b), row("z", PFLT, nullptr)});
    EXPECT_EQ(bytes, block("PDLB", be32(2) + pdpr("a", PINT, be32(1)) + pdpr("b", PINT, be32(2))));
    // An empty table writes the count 0 alone, and reading it changes nothing.
    EXPECT_EQ(save(LWIO_OBJECT, {}), block("PDLB", be32(0)));
    int keep = 5;
    load(LWIO_OBJECT, block("PDLB", be32(0)), {row("a", PINT, &keep)});
    EXPECT_EQ(keep, 5);
    // A reader row without storage skips its entry and leaves the others.
    load(LWIO_OBJECT, bytes, {row("a", PINT, nullptr), row("b", PINT, &keep)});
    EXPECT_EQ(keep, 2);
}

TEST(PluginData, EntriesFillRowsByNameAndTypeCode) {
    struct Case {
        const char *what;
        std::string stored; // PDPR blocks
        int count;
        int expectPint, expectPunt; // the reader's "mode" rows afterwards, from -1
    };
    const std::vector<Case> cases = {
        {"same name and type", pdpr("mode", PINT, be32(3)), 1, 3, -1},
        {"name differs in case", pdpr("Mode", PINT, be32(3)), 1, -1, -1},
        {"same name, other type", pdpr("mode", PUNT, be32(3)), 1, -1, 3},
        {"both types, each its own", pdpr("mode", PUNT, be32(4)) + pdpr("mode", PINT, be32(5)), 2,
         5, 4},
        {"unknown type code", pdpr("mode", LWID_('X', 'X', 'X', 'X'), be32(3)), 1, -1, -1},
        {"empty name", pdpr("", PINT, be32(3)), 1, -1, -1},
        {"more elements than the row asks for", pdpr("mode", PINT, be32(6) + be32(9)), 1, 6, -1},
        {"count larger than the entries", pdpr("mode", PINT, be32(8)), 5, 8, -1},
        {"count smaller than the entries",
         pdpr("mode", PINT, be32(1)) + pdpr("mode", PUNT, be32(2)), 1, 1, -1},
    };
    for (const Case &c : cases) {
        int pint = -1;
        unsigned int punt = static_cast<unsigned int>(-1);
        load(LWIO_OBJECT, block("PDLB", be32(static_cast<std::uint32_t>(c.count)) + c.stored),
             {row("mode", PUNT, &punt), row("mode", PINT, &pint)});
        EXPECT_EQ(pint, c.expectPint) << c.what;
        EXPECT_EQ(static_cast<int>(punt), c.expectPunt) << c.what;
    }
}

TEST_P(PluginDataModes, OrderOfEntriesAndDuplicateRows) {
    int first = 1, second = 2, other = 3;
    // Two rows of one name and type are both written; on load both entries
    // land in the first row, the later one winning.
    const std::string bytes = save(
        GetParam(), {row("dup", PINT, &first), row("o", PINT, &other), row("dup", PINT, &second)});
    int a = 0, b = 0, o = 0;
    load(GetParam(), bytes, {row("o", PINT, &o), row("dup", PINT, &a), row("dup", PINT, &b)});
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(o, 3);
}

TEST_P(PluginDataModes, UserRowsWithoutCallbacks) {
    int v = 9;
    PluginDataParam user = row("u", PUSR, &v);
    const std::string bytes = save(GetParam(), {user});
    if (GetParam() == LWIO_OBJECT) {
        EXPECT_EQ(bytes, block("PDLB", be32(1) + pdpr("u", PUSR, "")));
    }
    // A row that would read it but has no userLoad skips the entry whole,
    // whatever the writer's callback put in it.
    user.userSave = [](const LWSaveState *s, void *) {
        const int junk[3] = {1, 2, 3};
        s->writeI4(s->writeData, junk, 3);
    };
    int after = 0;
    load(GetParam(), save(GetParam(), {user, row("after", PINT, &v)}),
         {row("u", PUSR, &after), row("after", PINT, &after)});
    EXPECT_EQ(after, 9);
}

TEST_P(PluginDataModes, StringsAreReadUpToTheRowsBufferSize) {
    char longText[] = "abcdefghij";
    // Written as the whole string whatever the row's count says.
    const std::string bytes = save(GetParam(), {row("s", PSTR, longText, 2)});
    char small[5] = "zzzz";
    load(GetParam(), bytes, {row("s", PSTR, small, 5)});
    EXPECT_STREQ(small, "abcd");
}

TEST(PluginData, AStoredCountBeyondTheEntriesEndsAtTheFirstMissingEntry) {
    int v = 0;
    const std::string bytes = block("PDLB", be32(0x7FFFFFFF) + pdpr("v", PINT, be32(12)));
    hostsim::BlockReader r(LWIO_OBJECT, bytes + block("NEXT", ""));
    PluginDataParam table[] = {row("v", PINT, &v), {}};
    loadPluginData(r.state(), table);
    EXPECT_EQ(v, 12);
    EXPECT_LE(r.finds(), 3); // PDLB, the entry and the one that was not there
    EXPECT_EQ(r.finds(), r.ends());
    EXPECT_EQ(r.position(), bytes.size()); // the next block is untouched
}

TEST_P(PluginDataModes, AForeignBlockAmongTheEntriesIsSkippedAndTheEntriesAfterItAreRead) {
    // A newer writer's block between two entries, with values and a block
    // of its own inside; its count may or may not include it.
    const LWBlockIdent pdlb{PDLB, "PluginDataLib"}, pdprIdent{PDPR, "PluginDataParam"};
    const LWBlockIdent newer{LWID_('N', 'E', 'W', 'R'), "NewerEntry"};
    for (const int count : {2, 3}) {
        const std::string bytes = savedWith(GetParam(), [&](const LWSaveState *s) {
            const int one = 1, two = 2;
            const unsigned int pint = PINT;
            auto entry = [&](const char *name, const int *value) {
                s->beginBlk(s->writeData, &pdprIdent, 0);
                s->writeStr(s->writeData, name);
                s->writeU4(s->writeData, &pint, 1);
                s->writeI4(s->writeData, value, 1);
                s->endBlk(s->writeData);
            };
            s->beginBlk(s->writeData, &pdlb, 0);
            s->writeI4(s->writeData, &count, 1);
            entry("a", &one);
            s->beginBlk(s->writeData, &newer, 0);
            s->writeStr(s->writeData, "b");
            s->writeI4(s->writeData, &one, 1);
            s->beginBlk(s->writeData, &pdprIdent, 0); // not an entry of this table
            s->writeStr(s->writeData, "b");
            s->endBlk(s->writeData);
            s->endBlk(s->writeData);
            entry("b", &two);
            s->endBlk(s->writeData);
        });
        int a = 0, b = 0;
        const std::size_t stopped = loadedWith(GetParam(), bytes, [&](const LWLoadState *l) {
            PluginDataParam table[] = {row("a", PINT, &a), row("b", PINT, &b), {}};
            loadPluginData(l, table);
        });
        EXPECT_EQ(a, 1) << "count " << count;
        EXPECT_EQ(b, 2) << "count " << count;
        EXPECT_GE(stopped, bytes.size() - 1) << "count " << count; // text: the final newline
    }
}

INSTANTIATE_TEST_SUITE_P(, PluginDataModes, ::testing::Values(LWIO_OBJECT, LWIO_SCENE), nameOf);
