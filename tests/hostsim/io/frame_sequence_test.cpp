// Frame ranges of --frames and the file names of their frames.
#include <gtest/gtest.h>

#include "hostsim/io/frame_sequence.h"

using namespace hostsim;

TEST(FrameSequence, RangesGiveTheirFrames) {
    struct Case {
        const char *text;
        std::vector<int> frames;
    };
    // A single number is a range of one frame, and a step longer than the range leaves just the
    // first: 1-3:10 gives 1, since 11 is past 3. The last case ends on 9999999, the highest frame
    // number accepted.
    const Case cases[] = {
        {"0-3", {0, 1, 2, 3}}, {"5", {5}},      {"7-7", {7}},
        {"0-10:4", {0, 4, 8}}, // the last frame only when the step reaches it
        {"2-8:3", {2, 5, 8}},  {"1-3:10", {1}}, {"9999990-9999999:9", {9999990, 9999999}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseFrameRange(c.text).frames(), c.frames);
    }
}

TEST(FrameSequence, BadRangesSayWhatIsWrong) {
    struct Case {
        const char *text, *message;
    };
    // Each message is a fragment to look for, not the whole text. A missing number and a malformed
    // one are worded differently: "-5" has nothing before its hyphen, so its first frame is
    // missing rather than negative, while "a-4" has its "a" quoted back.
    const Case cases[] = {
        {"", "the first frame must be a whole number"},
        {"-5", "the first frame must be a whole number"},
        {"3-", "the last frame must be a whole number"},
        {"a-4", "the first frame \"a\" is not a whole number"},
        {"1-4:x", "the step \"x\" is not a whole number"},
        {"1-4:0", "the step must be at least 1"},
        {"1-4:", "the step must be a whole number"},
        {"8-2", "the last frame comes before the first"},
        {"0-10000000", "from 0 to 9999999"},
        {"1.5-3", "is not a whole number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseFrameRange(c.text);
            // Reached only when nothing was thrown; it is not fatal, so the remaining cases still
            // run.
            ADD_FAILURE() << "accepted";
        } catch (const FrameRangeError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // The error must also repeat the option as the user typed it, even when the range is
            // empty.
            EXPECT_NE(std::string(e.what()).find(std::string("--frames ") + c.text),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(FrameSequence, TheRunOfHashesBecomesThePaddedFrameNumber) {
    EXPECT_EQ(frameFileName("out/frame_####.png", 7), "out/frame_0007.png");
    EXPECT_EQ(frameFileName("out/frame_####.png", 123456), "out/frame_123456.png");
    EXPECT_EQ(frameFileName("#.exr", 12), "12.exr");
    EXPECT_EQ(frameFileName("a#b/f_##.png", 3), "a#b/f_03.png"); // folders keep their '#'
    // In turn: no run at all, two runs in the file name, and a run only in the folder, which
    // doesn't count.
    for (const char *bad : {"out/frame.png", "out/f_##_##.png", "out#/frame.png"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(checkFramePattern(bad), FrameRangeError);
        EXPECT_THROW(frameFileName(bad, 1), FrameRangeError);
    }
}

TEST(FrameSequence, AFileNameGivesBackTheFrameWhosePatternMadeIt) {
    struct Case {
        const char *pattern, *name;
        std::optional<int> frame;
    };
    // The pattern carries a folder but the name does not. A name counts only if formatting its
    // number gives the same name again: 7 under #### is 0007, so neither 007 nor 00007 matches.
    const Case cases[] = {
        {"out/f_####.png", "f_0007.png", 7},
        {"out/f_####.png", "f_12345.png", 12345}, // wider than the run
        {"out/f_####.png", "f_007.png", std::nullopt},  // not the pattern's zeros
        {"out/f_####.png", "f_00007.png", std::nullopt},
        {"out/f_####.png", "f_0007.exr", std::nullopt},
        {"out/f_####.png", "g_0007.png", std::nullopt},
        {"out/f_####.png", "f_.png", std::nullopt},
        {"out/f_####.png", "f_00x7.png", std::nullopt},
        {"f_#.png", "f_10000000.png", std::nullopt}, // past the last frame
        {"f_#.png", "f_9999999.png", 9999999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
        EXPECT_EQ(frameOfFileName(c.pattern, c.name), c.frame);
    }
}

TEST(FrameSequence, ARangeIsWalkedWithoutListingIt) {
    const FrameRange r = parseFrameRange("0-9999999:3");
    // 9999999 / 3 = 3333333 steps, plus the first frame.
    EXPECT_EQ(r.count(), 3333334u);
    EXPECT_EQ(r.at(r.count() - 1), 9999999);
    EXPECT_TRUE(r.holds(9));
    EXPECT_FALSE(r.holds(10));
    // 10000002 is a multiple of 3, so only the range's end can rule it out; 10 above is inside the
    // range but off the step.
    EXPECT_FALSE(r.holds(10000002));
}
