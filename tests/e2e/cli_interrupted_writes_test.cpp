// A signal while an output is being written ends the command without
// leaving its temporary behind, and keeps the old file and the frames that
// were finished; temporaries that a killed run left beside an output are
// removed before the output is written, and those still being written are
// not.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>

#include "tests/e2e/background_command.h"
#include "tests/e2e/cli_support.h"

using namespace clitest;

namespace {

const char *kQuadObj = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n";
const char *kScene = R"({
  "camera": { "position": [0, 0, -3], "fov": 40, "width": 16, "height": 16 },
  "objects": [ { "name": "Quad", "mesh": "quad.obj" } ] })";

std::vector<std::string> hiddenIn(const fs::path &folder) {
    std::vector<std::string> found;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".tmp-", 0) == 0)
            found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

// The environment that preloads the slow fsync into an ondle-render of any
// build (the sanitizers' runtime would otherwise insist on coming first).
std::vector<std::string> slowFsync(const std::string &mark) {
    const char *asan = std::getenv("ASAN_OPTIONS");
    return {std::string("LD_PRELOAD=") + ONDLE_SLOW_FSYNC_PATH, "ONDLE_TEST_FSYNC_MARK=" + mark,
            std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                "verify_asan_link_order=0"};
}

} // namespace

TEST(CliInterruptedWrites, ASignalWhileWritingLeavesNoTemporary) {
    struct Case {
        const char *name;
        int signal;
        std::vector<std::string> args; // OUT stands for the output
        std::vector<std::string> kept; // files that exist afterwards
    };
    const std::vector<Case> cases = {
        {"SIGTERM over an old file", SIGTERM, {"render", "SCENE", "-o", "OUT"}, {"a.png"}},
        {"SIGINT", SIGINT, {"render", "SCENE", "-o", "OUT"}, {"a.png"}},
        {"SIGHUP", SIGHUP, {"render", "SCENE", "-o", "OUT"}, {"a.png"}},
        {"SIGTERM in the second frame of a range after the first", SIGTERM,
         {"render", "SCENE", "--frames", "0-3", "-o", "f_#.png"}, {"a.png", "f_0.png"}},
        {"SIGTERM writing --save", SIGTERM,
         {"--save", "saved.json", "render", "SCENE", "-o", "OUT"}, {"a.png"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeText(dir / "quad.obj", kQuadObj);
        writeText(dir / "scene.json", kScene);
        writeText(dir / "a.png", "old");
        std::vector<std::string> args;
        for (const std::string &a : c.args)
            args.push_back(a == "SCENE" ? dir / "scene.json"
                           : a == "OUT" ? dir / "a.png"
                           : a.find('.') != std::string::npos ? dir / a
                                                              : a);
        const bool frames = std::find(c.args.begin(), c.args.end(), "--frames") != c.args.end();
        // A range's first frame is let through; the signal comes in the
        // second fsync, the next frame's.
        const std::string mark = dir / "fsync.mark";
        BackgroundCommand render(args, dir / "err.txt", slowFsync(mark));
        const std::uintmax_t calls = frames ? 2 : 1;
        waitFor(
            [&] {
                return (fs::exists(mark) && fs::file_size(mark) >= calls) || !render.running();
            },
            std::chrono::seconds(30));
        ASSERT_TRUE(render.running()) << readText(dir / "err.txt");
        EXPECT_FALSE(hiddenIn(dir.path()).empty()) << "the signal comes while a file is written";
        render.signal(c.signal);
        const int status = render.wait();
        const std::string err = readText(dir / "err.txt");
        ASSERT_TRUE(WIFSIGNALED(status)) << err;
        EXPECT_EQ(WTERMSIG(status), c.signal) << "ends as the signal ends it";
        EXPECT_NE(err.find("stopped by SIG"), std::string::npos) << err;
        EXPECT_EQ(hiddenIn(dir.path()), std::vector<std::string>{}) << err;
        EXPECT_EQ(readText(dir / "a.png"), "old");
        for (const std::string &kept : c.kept)
            EXPECT_TRUE(fs::exists(dir / kept)) << kept;
        EXPECT_FALSE(fs::exists(dir / "f_1.png"));
        EXPECT_FALSE(fs::exists(dir / "saved.json"));
    }
}

TEST(CliInterruptedWrites, StaleTemporariesBesideAnOutputAreRemovedFirst) {
    TempDir dir;
    writeText(dir / "quad.obj", kQuadObj);
    writeText(dir / "scene.json", kScene);
    struct Planted {
        const char *name;
        bool old, locked, removed;
    };
    const std::vector<Planted> planted = {
        {".tmp-a.Ab12Cd.png", true, false, true},   // a killed run's
        {".tmp-a.Xy34Zw.png", true, true, false},   // being written by another run
        {".tmp-a.Qr56St.png", false, false, false}, // made a moment ago, not locked yet
        {".tmp-b.Ab12Cd.png", true, false, false},  // another output's
        {".tmp-a.Ab12C.png", true, false, false},   // not of our naming
        {".tmp-a.Ab12Cd.exr", true, false, false},  // another file's
    };
    std::vector<int> held;
    for (const Planted &p : planted) {
        const std::string path = dir / p.name;
        writeText(path, "partial");
        if (p.old) {
            const struct utimbuf hourAgo = {std::time(nullptr) - 3600, std::time(nullptr) - 3600};
            ASSERT_EQ(::utime(path.c_str(), &hourAgo), 0);
        }
        if (p.locked) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            held.push_back(fd);
        }
    }
    const CommandResult r = runRender({"-q", "render", dir / "scene.json", "-o", dir / "a.png"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const Planted &p : planted)
        EXPECT_EQ(fs::exists(dir / p.name), !p.removed) << p.name;
    for (const int fd : held)
        ::close(fd);
}
