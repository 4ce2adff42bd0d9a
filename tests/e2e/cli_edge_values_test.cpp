// Values at and past the edges of what the command line and the OBJ reader
// take: each refused with the range it accepts, and nothing written.
#include <gtest/gtest.h>

#include "tests/e2e/cli_support.h"

using namespace clitest;

// Each row runs the renderer in a fresh folder and compares exit code, error text and files left
// behind. Two rows are accepted values, so a parser that refused everything would fail too.
TEST(CliEdgeValues, EachIsRefusedWithWhatIsAccepted) {
    struct Case {
        const char *name;
        std::vector<std::string> args; // SCENE and OUT stand for the paths
        std::string mesh;              // the quad's vertices
        int exitCode;
        std::string message;
    };
    const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    const std::vector<std::string> render = {"render", "SCENE", "-o", "OUT"};
    // Puts the options ahead of the "render" word. `front` is taken by value, so the shared
    // `render` list stays unchanged for the other rows.
    const auto with = [&](std::vector<std::string> front) {
        front.insert(front.end(), render.begin(), render.end());
        return front;
    };
    // The upper bound is inclusive: 1E is 1024P, so "1E" passes and "1025P" is the first whole P
    // beyond it. 2^64 would wrap to 0 in 64 bits, a size inside the range, so it has to be caught
    // while parsing.
    const std::string sizes = "give a whole number of bytes from 0 to 1E";
    const std::vector<Case> cases = {
        {"a memory size of -1", with({"--max-memory", "-1"}), quad, 1, sizes},
        {"a memory size of 2^64", with({"--max-memory", "18446744073709551616"}), quad, 1, sizes},
        {"a memory size past 2^64 by its unit", with({"--max-memory", "20E"}), quad, 1, sizes},
        {"a memory size past 1E", with({"--max-memory", "1025P"}), quad, 1, sizes},
        {"a memory size of words", with({"--max-memory", "lots"}), quad, 1, sizes},
        {"the largest memory size", with({"--max-memory", "1E"}), quad, 0, ""},
        {"a memory size with KiB", with({"--max-memory", "512KiB"}), quad, 0, ""},
        {"an empty frame range",
         {"render", "SCENE", "--frames", "", "-o", "OUT_#"},
         quad,
         1,
         "the first frame must be a whole number from 0 to 9999999"},
        {"a hexadecimal vertex", render, "v 0x10 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n", 1,
         "quad.obj': line 1: vertex value \"0x10\" is not a finite number"},
        {"a vertex of two coordinates", render, "v 0 0 0\nv 1 0\nv 1 1 0\nv 0 1 0\n", 1,
         "quad.obj': line 2: vertex has 2 coordinates, not 3 (x y z)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeText(dir / "quad.obj", c.mesh + "f 1 2 3 4\n");
        writeText(dir / "scene.json", R"({
  "camera": { "position": [0.5, 0.5, -3], "width": 8, "height": 8 },
  "objects": [ { "name": "Quad", "mesh": "quad.obj" } ] })");
        std::vector<std::string> args = {"-q"};
        // Placeholders are swapped only when the whole argument matches, and only here, because
        // the folder differs for each row.
        for (const std::string &a : c.args)
            args.push_back(a == "SCENE"   ? dir / "scene.json"
                           : a == "OUT"   ? dir / "out.png"
                           : a == "OUT_#" ? dir / "out_#.png"
                                          : a);
        const CommandResult r = runRender(args, dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // An empty message is found at position 0, so accepted rows pass this check whatever was
        // printed.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(fs::exists(dir / "out.png"), c.exitCode == 0);
        // Neither the unexpanded pattern nor a frame 0 may appear, which an empty range read as 0
        // would write.
        EXPECT_FALSE(fs::exists(dir / "out_#.png"));
        EXPECT_FALSE(fs::exists(dir / "out_0.png"));
    }
}
