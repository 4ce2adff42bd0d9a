// A frame range's outputs are checked in time that does not grow with the
// range: the largest range starts rendering at once, and a frame file that
// is another name of an input, of another output or a folder is still found.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/background_command.h"
#include "tests/e2e/cli_support.h"

using namespace clitest;

namespace {

const char *kQuadObj = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n";
const char *kScene = R"({
  "camera": { "position": [0, 0, -3], "fov": 40, "width": 8, "height": 8 },
  "objects": [ { "name": "Quad", "mesh": "quad.obj" } ] })";

// VmHWM of a running process, in KiB (0 when it cannot be read).
long peakKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (status >> key)
        if (key == "VmHWM:" && status >> value)
            return value;
    return 0;
}

} // namespace

TEST(CliFrameRangeScale, TheLargestRangeStartsRenderingAtOnce) {
    TempDir dir;
    writeText(dir / "quad.obj", kQuadObj);
    writeText(dir / "scene.json", kScene);
    BackgroundCommand render({"render", dir / "scene.json", "--frames", "0-9999999", "-o",
                              dir / "f_#######.png"},
                             dir / "err.txt");
    const auto took = waitFor([&] { return fs::exists(dir / "f_0000001.png"); },
                              std::chrono::seconds(30));
    const long peak = peakKiB(render.pid());
    render.signal(SIGKILL);
    render.wait();
    // Before, the outputs were listed and compared pairwise: nothing after
    // 60 s and 2.2 GB. The bound is loose for the sanitizer builds.
    EXPECT_LT(took.count(), 5.0) << readText(dir / "err.txt");
    EXPECT_LT(peak, 1024L * 1024) << "KiB at the first frames";
}

TEST(CliFrameRangeScale, FrameFilesThatAreOtherFilesAreStillRefused) {
    struct Case {
        const char *name;
        std::vector<std::string> extra; // more arguments before "render"
        std::string plant;              // made in the folder before the run
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a frame hard-linked to the mesh", {}, "hardlink f_0003.png", 3,
         "f_0003.png: is the input "},
        {"a frame linked to the scene", {}, "symlink f_0002.png", 3, "f_0002.png: is the input "},
        {"a frame that is a folder", {}, "folder f_0001.png", 3,
         "f_0001.png: is a folder; the output needs a file name"},
        {"--save named as a frame", {"--save", "f_0004.png"}, "", 3,
         "f_0004.png: is also the output "},
        {"--save named as a frame outside the range", {"--save", "f_0006.png"}, "", 0, ""},
        {"a link to the mesh outside the range", {}, "hardlink f_0005.png", 0, ""},
        {"a link to the mesh off the step", {}, "hardlink f_0003.png", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeText(dir / "quad.obj", kQuadObj);
        writeText(dir / "scene.json", kScene);
        const std::string kind = c.plant.substr(0, c.plant.find(' '));
        const std::string planted = c.plant.empty() ? "" : dir / c.plant.substr(kind.size() + 1);
        if (kind == "hardlink")
            fs::create_hard_link(dir / "quad.obj", planted);
        else if (kind == "symlink")
            fs::create_symlink(dir / "scene.json", planted);
        else if (kind == "folder")
            fs::create_directory(planted);
        std::vector<std::string> args = {"-q"};
        for (const std::string &a : c.extra)
            args.push_back(a.find('.') != std::string::npos ? dir / a : a);
        const bool offStep = std::string(c.name).find("step") != std::string::npos;
        for (const std::string a : {"render", "SCENE", "--frames", "", "-o", "OUT"})
            args.push_back(a == "SCENE" ? dir / "scene.json"
                           : a == "OUT" ? dir / "f_####.png"
                           : a.empty()  ? (offStep ? "0-4:2" : "0-4")
                                        : a);
        const std::string mesh = readText(dir / "quad.obj"), scene = readText(dir / "scene.json");
        const CommandResult r = runRender(args, dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (!c.message.empty()) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
        EXPECT_EQ(readText(dir / "quad.obj"), mesh);
        EXPECT_EQ(readText(dir / "scene.json"), scene);
        if (c.exitCode != 0) {
            EXPECT_FALSE(fs::exists(dir / "f_0000.png")) << "checked before any frame";
        }
    }
}
