// A contact sheet keeps its thumbnails only, in the sheet's own samples, and
// counts them against --max-memory before the first frame is rendered.
#include <gtest/gtest.h>

#include "tests/e2e/background_command.h"
#include "tests/e2e/cli_support.h"
#include "tests/support/sanitized.h"

using namespace clitest;

namespace {

const char *kQuadObj = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n";

void writeScene(const TempDir &dir) {
    writeText(dir / "quad.obj", kQuadObj);
    writeText(dir / "scene.json", R"({
  "camera": { "position": [0, 0, -3], "fov": 40, "width": 64, "height": 36 },
  "objects": [ { "name": "Quad", "mesh": "quad.obj" } ] })");
}

} // namespace

TEST(CliContactSheetMemory, TheSheetIsCountedAgainstTheBudgetBeforeAnyFrame) {
    // Twelve frames of 64 x 36: a sheet of 412 x 84 RGBA bytes, 135.2 KiB.
    struct Case {
        const char *budget, *sheet;
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"100k", "s.png", 1,
         "s.png: a contact sheet of 12 frames needs 135.2 KiB, more than the 100.0 KiB that "
         "--max-memory leaves for it"},
        {"500k", "s.exr", 1, "s.exr: a contact sheet of 12 frames needs 540.8 KiB"}, // floats
        {"136k", "s.png", 0, ""},
        {"541k", "s.exr", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.budget) + " " + c.sheet);
        TempDir dir;
        writeScene(dir);
        const CommandResult r =
            runRender({"-q", "--max-memory", c.budget, "render", dir / "scene.json", "--frames",
                       "0-11", "-o", dir / "f_##.png", "--sheet", dir / c.sheet},
                      dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(fs::exists(dir / c.sheet), c.exitCode == 0);
        EXPECT_EQ(fs::exists(dir / "f_00.png"), c.exitCode == 0) << "refused before any frame";
    }
}

TEST(CliContactSheetMemory, ALongRangeHoldsTheSheetNotItsFrames) {
#ifdef ONDLE_SANITIZED
    GTEST_SKIP() << "the sanitizers' own memory (shadow, quarantine) hides the figure";
#endif
    TempDir dir;
    writeScene(dir);
    // 240 frames of 320 x 180: as floats, the frames alone were 221 MB and
    // the sheet as many again; the sheet's bytes are 57 MB. Measured against
    // a range of one frame, which loads the same libraries.
    const auto peak = [&](const std::string &frames, const std::string &pattern) {
        BackgroundCommand render({"-q", "render", dir / "scene.json", "--width", "320",
                                  "--height", "180", "--frames", frames, "-o", dir / pattern,
                                  "--sheet", dir / (pattern.substr(0, 1) + ".png")},
                                 dir / "err.txt");
        const int status = render.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(dir / "err.txt");
        return render.peakKiB();
    };
    const long one = peak("0-0", "a_###.png"), many = peak("0-239", "b_###.png");
    EXPECT_TRUE(fs::exists(dir / "b.png"));
    EXPECT_LT(many - one, 100L * 1024) << one << " KiB for one frame, " << many << " for 240";
}
