// ondle-render's outputs: a file appears whole or not at all (a full disk
// or a size limit leaves the old file and no temporary), the --save
// temporary cannot be redirected, no output replaces an input, and every
// output's folder is checked before any work, so that a run writes all its
// outputs or none.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "tests/e2e/cli_support.h"

using namespace clitest;

namespace {

// A quad filling the view, its normals taken from a map of noise: the
// normal pass is an image that compresses badly, tens of KB even small.
const char *kQuadObj = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                       "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";

const char *kScene = R"({
  "camera": { "position": [0, 0, -2.8], "fov": 40, "width": 96, "height": 96 },
  "images": [ { "name": "noise", "file": "noise.png" } ],
  "objects": [ { "name": "Quad", "mesh": "quad.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Quad",
    "shaders": [ { "server": "Ondle_NormalMap", "mode": "Do normal mapping",
                   "layers": [ { "type": "image", "image": "noise" } ] } ] } ]
})";

void writeNoise(const std::string &path) {
    std::mt19937 random(7);
    std::vector<unsigned char> px(96 * 96 * 3);
    for (unsigned char &v : px)
        v = static_cast<unsigned char>(random());
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->open(path, OIIO::ImageSpec(96, 96, 3, OIIO::TypeDesc::UINT8)));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, px.data()));
    out->close();
}

// A scene folder with the quad, the noise map and the scene.
struct SceneDir {
    TempDir dir;
    SceneDir() {
        writeText(dir / "quad.obj", kQuadObj);
        writeNoise(dir / "noise.png");
        writeText(dir / "scene.json", kScene);
    }
    std::string operator/(const std::string &name) const { return dir / name; }
};

// ondle-render run by a shell that first runs `setup` (limits, a folder).
CommandResult runWith(const std::string &setup, const std::vector<std::string> &args,
                      const TempDir &dir) {
    std::string cmd = quote(ONDLE_RENDER_PATH) + " --module " + quote(ONDLE_MODULE_PATH);
    for (const std::string &a : args)
        cmd += " " + quote(a);
    const std::string out = dir / "stdout.txt", err = dir / "stderr.txt";
    const std::string script = setup + "; exec " + cmd;
    const std::string line =
        "sh -c " + quote(script) + " >" + quote(out) + " 2>" + quote(err) + " </dev/null";
    const int status = std::system(line.c_str());
    CommandResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readText(out);
    r.err = readText(err);
    return r;
}

std::vector<std::string> temporariesIn(const fs::path &folder) {
    std::vector<std::string> found;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".tmp-", 0) == 0 ||
            entry.path().extension() == ".tmp")
            found.push_back(entry.path().string());
    return found;
}

// A tmpfs of its own, mounted only when the test runs as root.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string &path) : path_(path) {
        fs::create_directories(path_);
        mounted_ = ::geteuid() == 0 &&
                   ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
    }
    ~SmallFileSystem() {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Fills it up to `free` bytes of room.
    void leave(std::size_t free) const {
        const std::string filler = path_ + "/filler";
        std::ofstream(filler, std::ios::binary) << std::string(256 * 1024 - free, 'x');
    }

private:
    std::string path_;
    bool mounted_ = false;
};

} // namespace

TEST(CliOutputs, AFileThatCannotBeWrittenWholeIsNotWrittenAtAll) {
    struct Case {
        const char *file;
        const char *depth;
    };
    const Case cases[] = {{"out.png", "8"}, {"out16.png", "16"}, {"out.exr", "float"}};
    SceneDir scene;
    // How large each file is when it can be written.
    std::vector<std::uintmax_t> sizes;
    for (const Case &c : cases) {
        const CommandResult r = runRender({"-q", "render", scene / "scene.json", "--pass", "normal",
                                           "--depth", c.depth, "-o", scene / c.file},
                                          scene.dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        sizes.push_back(fs::file_size(scene / c.file));
        ASSERT_GT(sizes.back(), 16u * 1024) << c.file << ": too small to be cut";
    }

    // A file size limit of 8 KiB makes writes fail part-way, as a full disk
    // does; without root this is the medium that runs everywhere.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("size limit: ") + c.file);
        const std::string target = scene / c.file;
        writeText(target, "the old file");
        const CommandResult r = runWith("trap '' XFSZ; ulimit -f 16",
                                        {"-q", "render", scene / "scene.json", "--pass", "normal",
                                         "--depth", c.depth, "-o", target},
                                        scene.dir);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(r.err.find(target + ": writing the file failed (File too large)"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(readText(target), "the old file");
        EXPECT_TRUE(temporariesIn(scene.dir.path()).empty());
    }

    // A real full file system, when the test may mount one.
    SmallFileSystem small(scene / "small");
    if (!small.mounted())
        GTEST_SKIP() << "not root: no tmpfs to fill (the size limit above stands in for it)";
    small.leave(12 * 1024);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("full disk: ") + c.file);
        const std::string target = scene / (std::string("small/") + c.file);
        const CommandResult r = runRender({"-q", "render", scene / "scene.json", "--pass", "normal",
                                           "--depth", c.depth, "-o", target},
                                          scene.dir);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(r.err.find(target + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("(No space left on device)"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(target));
        EXPECT_TRUE(temporariesIn(scene / "small").empty());
    }
}

TEST(CliOutputs, TheSaveTemporaryCannotBeRedirected) {
    SceneDir scene;
    // A name planted where a fixed temporary name would be, pointing at a
    // file the user cares about.
    writeText(scene / "precious.txt", "keep me");
    fs::create_symlink(scene / "precious.txt", scene / "saved.json.tmp");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const CommandResult r = runRender({"-q", "--save", scene / "saved.json", "render",
                                       scene / "scene.json", "-o", scene / "a.png"},
                                      scene.dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readText(scene / "precious.txt"), "keep me");
    EXPECT_NE(readText(scene / "saved.json").find("\"data\""), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(scene / "saved.json.tmp"));
    // The permissions any new file of the user gets, for both outputs.
    for (const char *name : {"saved.json", "a.png"}) {
        struct stat st {};
        ASSERT_EQ(::stat((scene / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << name;
    }
}

TEST(CliOutputs, NoOutputReplacesAnInput) {
    struct Case {
        const char *name;
        std::vector<std::string> args; // names in the scene folder
        std::string message;
    };
    const std::vector<Case> cases = {
        {"the scene's texture",
         {"render", "scene.json", "-o", "noise.png"},
         "noise.png: is the input " /* the scene's own image */},
        {"a hard link to it",
         {"render", "scene.json", "-o", "link.png"},
         "link.png: is the input "},
        {"a symbolic link to it",
         {"render", "scene.json", "-o", "symlink.png"},
         "symlink.png: is the input "},
        {"the scene by --save",
         {"--save", "scene.json", "render", "scene.json", "-o", "a.png"},
         "scene.json: is the input "},
        {"the mesh by --save",
         {"--save", "quad.obj", "render", "scene.json", "-o", "a.png"},
         "quad.obj: is the input "},
        {"--save and -o the same",
         {"--save", "a.png", "render", "scene.json", "-o", "a.png"},
         "a.png: is also the output "},
        {"the same by two names",
         {"--save", "sub/../b.exr", "render", "scene.json", "-o", "b.exr"},
         "b.exr: is also the output "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SceneDir scene;
        fs::create_directories(scene.dir.path() / "sub");
        fs::create_hard_link(scene / "noise.png", scene / "link.png");
        fs::create_symlink(scene / "noise.png", scene / "symlink.png");
        const std::string noise = readText(scene / "noise.png");
        const std::string text = readText(scene / "scene.json");
        const std::string mesh = readText(scene / "quad.obj");
        std::vector<std::string> args = {"-q"};
        for (const std::string &a : c.args)
            args.push_back(a.find('.') != std::string::npos ? scene / a : a);
        const CommandResult r = runRender(args, scene.dir);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(readText(scene / "noise.png"), noise);
        EXPECT_EQ(readText(scene / "scene.json"), text);
        EXPECT_EQ(readText(scene / "quad.obj"), mesh);
        EXPECT_FALSE(fs::exists(scene / "a.png"));
        EXPECT_FALSE(fs::exists(scene / "b.exr"));
    }
}

TEST(CliOutputs, EveryOutputFolderIsCheckedBeforeAnyWork) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"--save into a missing folder",
         {"--save", "missing/s.json", "render", "scene.json", "-o", "out/a.png"},
         "missing/s.json: the folder "},
        {"--save naming a folder",
         {"--save", "out", "render", "scene.json", "-o", "out/a.png"},
         "out: is a folder; the output needs a file name"},
        {"-o into a file as folder",
         {"render", "scene.json", "-o", "quad.obj/a.png"},
         "is not a folder"},
        {"bake into a missing folder",
         {"--save", "out/s.json", "bake", "scene.json", "--object", "Quad", "-o", "none/m.png"},
         "none/m.png: the folder "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SceneDir scene;
        fs::create_directories(scene.dir.path() / "out");
        std::vector<std::string> args = {"-q"};
        for (const std::string &a : c.args)
            args.push_back(a.find('.') != std::string::npos || a == "out" ? scene / a : a);
        const CommandResult r = runRender(args, scene.dir);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(scene.dir.path() / "out")) << "nothing written";
    }
}
