// What writing an output over an existing name does: a symbolic link is
// written through to its file (the link stays), a file the user may not
// write is refused, the new file keeps the old one's permissions, and a
// folder, a pipe or a link to nothing is refused with what it is.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/e2e/cli_support.h"

using namespace clitest;

namespace {

const char *kQuadObj = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n";
const char *kScene = R"({
  "camera": { "position": [0, 0, -3], "fov": 40, "width": 8, "height": 8 },
  "objects": [ { "name": "Quad", "mesh": "quad.obj" } ] })";

bool isPng(const std::string &path) {
    return readText(path).rfind("\x89PNG", 0) == 0;
}

mode_t modeOf(const std::string &path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Root may write any file the mode forbids; an immutable file it may not.
bool makeUnwritable(const std::string &path) {
    ::chmod(path.c_str(), 0444);
    if (::geteuid() != 0)
        return true;
    return std::system(("chattr +i " + quote(path) + " 2>/dev/null").c_str()) == 0;
}

} // namespace

TEST(CliOutputReplacement, EachKindOfExistingOutputGetsItsDue) {
    struct Case {
        const char *name;
        std::string existing; // what out.png is before the run
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a file", "file 0640", 0, ""},
        {"a link to a file", "link", 0, ""},
        {"a link to nothing", "dangling", 3,
         "out.png: is a symbolic link to a file that cannot be reached (No such file or directory)"},
        {"a file the user may not write", "unwritable", 3,
         "out.png: cannot be replaced: it may not be written ("},
        {"a folder", "folder", 3, "out.png: is a folder; the output needs a file name"},
        {"a named pipe", "pipe", 3, "out.png: is not a regular file (a pipe or a device)"},
        {"a folder without an image extension", "folder plain", 3,
         "out: is a folder; the output needs a file name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeText(dir / "quad.obj", kQuadObj);
        writeText(dir / "scene.json", kScene);
        const bool plain = c.existing == "folder plain";
        const std::string out = dir / (plain ? "out" : "out.png");
        const std::string target = dir / "target.png";
        if (c.existing == "file 0640") {
            writeText(out, "old");
            ::chmod(out.c_str(), 0640);
        } else if (c.existing == "link") {
            writeText(target, "old");
            ::chmod(target.c_str(), 0600);
            fs::create_symlink(target, out);
        } else if (c.existing == "dangling") {
            fs::create_symlink(dir / "nowhere.png", out);
        } else if (c.existing == "unwritable") {
            writeText(out, "old");
            if (!makeUnwritable(out)) {
                // Root writes any file whose mode forbids it, as cp does;
                // only an immutable file is refused to root too.
                std::cout << "skipped: root, and no immutable files here\n";
                continue;
            }
        } else if (c.existing == "folder" || plain) {
            fs::create_directory(out);
        } else if (c.existing == "pipe") {
            ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
        }
        const CommandResult r = runRender({"-q", "render", dir / "scene.json", "-o", out}, dir);
        if (c.existing == "unwritable" && ::geteuid() == 0)
            std::system(("chattr -i " + quote(out)).c_str());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.existing == "file 0640") {
            EXPECT_TRUE(isPng(out));
            EXPECT_EQ(modeOf(out), 0640u);
        } else if (c.existing == "link") {
            EXPECT_TRUE(fs::is_symlink(out)) << "the link stays";
            EXPECT_TRUE(isPng(target)) << "its file is written";
            EXPECT_EQ(modeOf(target), 0600u);
        } else if (c.existing == "unwritable") {
            EXPECT_EQ(readText(out), "old");
        } else if (c.existing == "dangling") {
            EXPECT_FALSE(fs::exists(dir / "nowhere.png"));
        }
        for (const auto &entry : fs::directory_iterator(dir.path()))
            EXPECT_NE(entry.path().filename().string().rfind(".tmp-", 0), 0u) << entry.path();
    }
}
