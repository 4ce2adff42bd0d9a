// ONDLE_IMAGE_LIBRARY names code that the program loads: only a regular
// file (or a link to one) is loaded; a pipe, a device or a folder is refused
// at once instead of hanging or being read without end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/e2e/background_command.h"
#include "tests/e2e/cli_support.h"

using namespace clitest;

TEST(CliImageLibraryFiles, OnlyARegularFileIsLoaded) {
    struct Case {
        const char *name;
        std::string library; // PIPE, FOLDER and LINK stand for files made here
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a named pipe", "PIPE", 2, ": it is not a regular file"},
        {"a device", "/dev/zero", 2, ": it is not a regular file"},
        {"a folder", "FOLDER", 2, ": it is not a regular file"},
        {"a link to the module", "LINK", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeText(dir / "quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
        writeText(dir / "scene.json", R"({
  "camera": { "position": [0.5, 0.5, -3], "width": 8, "height": 8 },
  "objects": [ { "name": "Quad", "mesh": "quad.obj" } ] })");
        ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
        fs::create_directory(dir / "folder");
        fs::create_symlink(ONDLE_IMAGE_LIBRARY_PATH, dir / "link.so");
        const std::string library = c.library == "PIPE"     ? dir / "pipe"
                                    : c.library == "FOLDER" ? dir / "folder"
                                    : c.library == "LINK"   ? dir / "link.so"
                                                            : c.library;
        // The contact sheet needs the module.
        BackgroundCommand render({"-q", "render", dir / "scene.json", "--frames", "0-1", "-o",
                                  dir / "f_#.png", "--sheet", dir / "sheet.png"},
                                 dir / "err.txt", {"ONDLE_IMAGE_LIBRARY=" + library});
        // Loading the module takes seconds in the sanitizer builds; a hang
        // is a wait without end.
        waitFor([&] { return !render.running(); }, std::chrono::seconds(120));
        ASSERT_FALSE(render.running()) << "hangs";
        const int status = render.wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
        const std::string err = readText(dir / "err.txt");
        if (c.exitCode != 0) {
            EXPECT_NE(err.find("cannot load the image library " + library + c.message),
                      std::string::npos)
                << err;
            EXPECT_FALSE(fs::exists(dir / "f_0.png"));
        } else {
            EXPECT_TRUE(fs::exists(dir / "sheet.png")) << err;
        }
    }
}
