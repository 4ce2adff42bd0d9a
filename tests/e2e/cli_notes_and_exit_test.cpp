// What a command tells, and where: its notes on standard error, none of them
// under --quiet, nothing on standard output but what a command is asked to
// show; a reader of standard output that goes away does not change the exit
// status of a command whose files are written; a command-line mistake is
// bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/cli_support.h"

using namespace clitest;

namespace {

const char *kQuadObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                       "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";

void writeProjectionScene(const TempDir &dir) {
    writeText(dir / "quad.obj", kQuadObj);
    writeText(dir / "scene.json", R"({ "objects": [ { "name": "Low", "mesh": "quad.obj" },
                                         { "name": "High", "mesh": "quad.obj" } ] })");
}

std::vector<std::string> projectionBake(const TempDir &dir) {
    return {"bake", dir / "scene.json", "--object", "Low", "--from",
            "High", "--size",           "8",        "-o",  dir / "map.png"};
}

// Runs ondle-render with its standard output into a pipe whose reader has
// gone before anything is written; the exit status of ondle-render itself.
int exitWithStdoutClosed(const std::vector<std::string> &args, const TempDir &dir) {
    std::string cmd = quote(ONDLE_RENDER_PATH) + " --module " + quote(ONDLE_MODULE_PATH);
    for (const std::string &a : args)
        cmd += " " + quote(a);
    const std::string status = dir / "status.txt";
    // `true` has read nothing and exited by the time the command, which
    // first loads a module and a scene, writes anything.
    const std::string line = "{ sleep 0.2; " + cmd + " 2>" + quote(dir / "stderr.txt") +
                             "; echo $? >" + quote(status) + "; } | true";
    if (std::system(line.c_str()) != 0)
        return -1;
    return std::stoi(readText(status));
}

} // namespace

TEST(CliNotesAndExit, NotesGoToStandardErrorAndQuietSilencesThemAll) {
    TempDir dir;
    writeProjectionScene(dir);
    const std::vector<std::vector<std::string>> commands = {
        projectionBake(dir),
        {"render", dir / "scene.json", "--frames", "0-1", "-o", dir / "f_#.png"},
    };
    for (const std::vector<std::string> &command : commands) {
        SCOPED_TRACE(command[0] + " " + command[command.size() - 1]);
        CommandResult r = runRender(command, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
        std::vector<std::string> quiet = {"-q"};
        quiet.insert(quiet.end(), command.begin(), command.end());
        r = runRender(quiet, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    // The projection's notes, among them the report of its rays.
    const CommandResult r = runRender(projectionBake(dir), dir);
    EXPECT_NE(r.err.find("projecting \"High\" onto \"Low\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("missed 0 of 64 texels"), std::string::npos) << r.err;
}

TEST(CliNotesAndExit, AClosedOutputPipeLeavesAWrittenCommandsStatusAlone) {
    TempDir dir;
    writeProjectionScene(dir);
    EXPECT_EQ(exitWithStdoutClosed(projectionBake(dir), dir), 0) << readText(dir / "stderr.txt");
    EXPECT_TRUE(fs::exists(dir / "map.png"));
    // A command whose product is its standard output says that it was lost.
    EXPECT_EQ(exitWithStdoutClosed({"panel"}, dir), 3);
    EXPECT_NE(readText(dir / "stderr.txt").find("standard output"), std::string::npos)
        << readText(dir / "stderr.txt");
}

TEST(CliNotesAndExit, ACommandLineMistakeIsBadInput) {
    TempDir dir;
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"render", "scene.json"},
          std::vector<std::string>{"--threads", "-3", "info"}, std::vector<std::string>{}}) {
        const CommandResult r = runRender(args, dir);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_EQ(runRender({"--help"}, dir).exitCode, 0);
}
