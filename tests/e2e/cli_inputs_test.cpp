// ondle-render's inputs never block it or eat the machine, and every
// refusal says what is wrong: only regular files are read, the scene's
// images share a memory budget checked before decoding, sizes that cannot
// fit in memory are refused up front with their size, and a bad number or
// a key given twice is named with its place.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/cli_support.h"
#include "tests/support/sanitized.h"

using namespace clitest;

namespace {

// A unit square whose texture coordinates span 0 to 1, so the same mesh serves both renders and
// bakes.
const char *kQuadObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                       "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";

// Both strings go into the JSON as they are, unescaped: the mesh path must hold no quote or
// backslash, and extra, which lands after the objects array, must begin with a comma.
std::string sceneWith(const std::string &mesh, const std::string &extra = "") {
    return R"({ "camera": { "width": 16, "height": 16 }, "objects": [ { "name": "Quad", "mesh": ")" +
           mesh + R"(" } ])" + extra + " }";
}

// A scene with one image layer on the quad.
std::string sceneWithImage(const std::string &file) {
    // The path is inserted unescaped here too. The mesh is the quad.obj that the caller puts
    // beside the scene.
    return R"({ "camera": { "width": 16, "height": 16 },
  "images": [ { "name": "map", "file": ")" +
           file + R"(" } ],
  "objects": [ { "name": "Quad", "mesh": "quad.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Quad",
    "shaders": [ { "server": "Ondle_NormalMap",
                   "layers": [ { "type": "image", "image": "map" } ] } ] } ] })";
}

void writeRgb(const std::string &path, int width, int height) {
    // Three bytes a pixel, the size that the memory budgets below are reckoned from: 96 x 96 gives
    // 27648 bytes, or 27 KiB.
    std::vector<unsigned char> px(static_cast<size_t>(width) * height * 3, 128);
    auto out = OIIO::ImageOutput::create(path);
    // A failed ASSERT leaves only this helper; the calling test records the failure and goes on.
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->open(path, OIIO::ImageSpec(width, height, 3, OIIO::TypeDesc::UINT8)));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, px.data()));
    out->close();
}

// A PNG whose header claims 8192 x 8192 pixels, with no pixels behind it.
std::string claimingPng() {
    // PNG stores its numbers with the highest byte first, whatever the machine's own order.
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    // Builds a chunk with a correct checksum, so that a refusal concerns the claimed size and not
    // a damaged file. The length covers the data alone, the checksum type and data together.
    const auto chunk = [&](const std::string &type, const std::string &data) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char ch : type + data) {
            crc ^= ch;
            // The standard reflected CRC-32, bit by bit. Subtracting the low bit from 0 gives all
            // ones or all zeros, so the polynomial is mixed in only when the bit shifted out was
            // 1.
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(~crc);
    };
    // The explicit lengths keep the zero bytes, at which a plain literal would be cut off. The
    // file has 8 bytes of signature, 25 of IHDR, 20 of IDAT and 12 of IEND: the 65 bytes that the
    // expected message names.
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR", be32(8192) + be32(8192) + std::string("\x08\x06\x00\x00\x00", 5)) +
           chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", "");
}

// One run that must be refused. runCases prepares the folder, calls setup, runs the program with
// args and then checks the exit code and message.
struct Case {
    const char *name;
    std::function<void(const TempDir &)> setup; // writes scene.json and what it names
    std::vector<std::string> args;              // "SCENE" and "OUT" stand for the paths
    int exitCode;
    // Looked for anywhere in the error output, so it may be just a part of the line; cases use
    // this to stop before the temporary folder's path, which differs from run to run.
    std::string message;
};

// Runs each case in a folder of its own, under `timeout` so that a read that
// blocks fails the case instead of hanging the suite.
void runCases(const std::vector<Case> &cases, const std::string &limits = "") {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeText(dir / "quad.obj", kQuadObj);
        // Called after quad.obj is written, so a setup needs to add only the scene and its own
        // files.
        c.setup(dir);
        // The limits run in the same shell before exec, so the program inherits them while the
        // test process keeps its own. exec also makes the program's exit code the shell's; on a
        // hang, timeout gives 124, which no case expects.
        std::string cmd = (limits.empty() ? "" : limits + "; ") + "exec timeout 60 " +
                          quote(ONDLE_RENDER_PATH) + " --module " + quote(ONDLE_MODULE_PATH) +
                          " -q";
        for (const std::string &a : c.args)
            cmd += " " + quote(a == "SCENE" ? dir / "scene.json"
                               : a == "OUT" ? dir / "out.png"
                                            : a);
        // The command is quoted a second time because two shells read it: the one that std::system
        // starts, and the inner sh, which must receive it as one argument. Standard input is
        // empty, so nothing can wait for typing.
        const std::string line = "sh -c " + quote(cmd) + " >" + quote(dir / "stdout.txt") + " 2>" +
                                 quote(dir / "stderr.txt") + " </dev/null";
        const int status = std::system(line.c_str());
        const std::string err = readText(dir / "stderr.txt");
        // Anything but a normal exit becomes -1, which matches no expected code.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode) << err;
        // The program's own prefix shows that the program refused the input, not the shell or
        // timeout.
        EXPECT_NE(err.find("ondle-render: "), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // A refusal must leave no output behind. This also makes runCases unfit for runs that
        // should succeed.
        EXPECT_FALSE(fs::exists(dir / "out.png"));
    }
}

auto sceneText(const std::string &text) {
    // The text is captured by value because the closure is stored in a Case and runs after this
    // call has returned.
    return [text](const TempDir &dir) { writeText(dir / "scene.json", text); };
}

} // namespace

TEST(CliInputs, OnlyRegularFilesAreRead) {
    // Shared by every case here, so only the kind of file behind a path differs.
    const std::vector<std::string> render = {"render", "SCENE", "-o", "OUT"};
    runCases({
        {"scene is a named pipe",
         [](const TempDir &dir) { ASSERT_EQ(mkfifo((dir / "scene.json").c_str(), 0600), 0); },
         render, 1,
         "scene.json: cannot open the scene file: it is a named pipe, not a regular file"},
        {"scene is a folder",
         [](const TempDir &dir) { fs::create_directories(dir / "scene.json"); }, render, 1,
         "scene.json: cannot open the scene file: it is a folder, not a file"},
        {"mesh is a named pipe",
         [](const TempDir &dir) {
             // No one writes to this pipe, so an ordinary open for reading would block until the
             // timeout ends it.
             ASSERT_EQ(mkfifo((dir / "pipe.obj").c_str(), 0600), 0);
             writeText(dir / "scene.json", sceneWith("pipe.obj"));
         },
         render, 1, "objects[0].mesh: OBJ file '" /* dir */},
        {"mesh is /dev/zero", sceneText(sceneWith("/dev/zero")), render, 1,
         "objects[0].mesh: OBJ file '/dev/zero': is a device, not a regular file"},
        {"deformed pose is /dev/urandom",
         sceneText(R"({ "objects": [ { "name": "Quad", "mesh": "quad.obj",
                        "deformed": { "mesh": "/dev/urandom" } } ] })"),
         render, 1,
         "objects[0].deformed.mesh: OBJ file '/dev/urandom': is a device, not a regular file"},
        {"mesh is a folder",
         [](const TempDir &dir) {
             // The folder carries a mesh's extension, so a check of the name alone would let it
             // through.
             fs::create_directories(dir / "folder.obj");
             writeText(dir / "scene.json", sceneWith("folder.obj"));
         },
         render, 1, "folder.obj': is a folder, not a file"},
        {"image is a named pipe",
         [](const TempDir &dir) {
             // Named like a PNG for the same reason: what refuses it must be the file's kind, not
             // its extension.
             ASSERT_EQ(mkfifo((dir / "map.png").c_str(), 0600), 0);
             writeText(dir / "scene.json", sceneWithImage("map.png"));
         },
         render, 1, "map.png: it is a named pipe, not a regular file"},
    });
}

// Feeds small broken meshes and a scene with a repeated key, and expects the message to give the
// line or key path as well as the offending value.
TEST(CliInputs, MistakesAreNamedWithTheirPlace) {
    const std::vector<std::string> render = {"render", "SCENE", "-o", "OUT"};
    const auto withMesh = [](const std::string &obj) {
        // Captures a copy of the text, since the case runs after withMesh has returned.
        return [obj](const TempDir &dir) {
            writeText(dir / "bad.obj", obj);
            writeText(dir / "scene.json", sceneWith("bad.obj"));
        };
    };
    runCases({
        {"coordinate that is no number", withMesh("v abc 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n"), render,
         1, "bad.obj': line 1: vertex value \"abc\" is not a finite number"},
        {"coordinate nan", withMesh("v 0 0 0\nv 1 0 0\nvn nan 0 1\nv 1 1 0\nf 1//1 2//1 4//1\n"),
         render, 1, "bad.obj': line 3: normal value \"nan\" is not a finite number"},
        {"index out of range", withMesh("v 0 0 0\nv 1 0 0\nv 1 1 0\n\nf -1 -2 -99\n"), render, 1,
         "bad.obj': line 5: face refers to vertex -99, but only 3 come before it"},
        {"only faces of one or two vertices", withMesh("v 0 0 0\nv 1 0 0\nf 1 2\nf 1\n"), render, 1,
         "bad.obj': has no faces of three or more vertices (2 of one or two, the first on line 3)"},
        {"a key given twice",
         sceneText(
             R"({ "camera": { "fov": 30 }, "objects": [ { "name": "Quad", "mesh": "quad.obj", "name": "Other" } ] })"),
         render, 1, "scene.json: objects[0].name: the key appears twice"},
    });
}

TEST(CliInputs, ImagesStayWithinTheirMemoryBudget) {
    // Both images are written for each case, but the scene names only one, so the other plays no
    // part in the outcome.
    const auto withImage = [](const std::string &file) {
        return [file](const TempDir &dir) {
            writeRgb(dir / "map.png", 96, 96);
            writeText(dir / "claims.png", claimingPng());
            writeText(dir / "scene.json", sceneWithImage(file));
        };
    };
    // The first two cases are the same run, checked for the parts of its message before and after
    // the temporary path. 27 KiB of samples against a budget of 8 KiB must fail before decoding.
    // The third sets no budget: there the claim is held against the file's own length.
    runCases({
        {"over --max-memory",
         withImage("map.png"),
         {"--max-memory", "8K", "render", "SCENE", "-o", "OUT"},
         1,
         "images[0].file: cannot read the image " /* path */},
        {"over --max-memory, the size said",
         withImage("map.png"),
         {"--max-memory", "8K", "render", "SCENE", "-o", "OUT"},
         1,
         "it needs 27.0 KiB for 96 x 96 pixels of 3 channels, more than the 8.0 KiB left for "
         "images (of a budget of 8.0 KiB, which --max-memory sets)"},
        {"a header claiming more than the file holds",
         withImage("claims.png"),
         {"render", "SCENE", "-o", "OUT"},
         1,
         "claims.png: it claims 8192 x 8192 pixels, more than its 65 bytes can hold"},
    });
    // Within the budget the same scene renders. A 512 x 512 map: 768 KiB of
    // samples, some 48 KiB of libpng's and zlib's buffers while it is read,
    // and 256 KiB more for the mip levels that filtered lookups read, which
    // bilinear lookups do without.
    TempDir dir;
    // Set up by hand because runCases accepts only refusals, and two of these budgets must
    // succeed.
    writeText(dir / "quad.obj", kQuadObj);
    writeRgb(dir / "big.png", 512, 512);
    writeText(dir / "scene.json", sceneWithImage("big.png"));
    // With mip levels the map needs about 768 + 48 + 256 = 1072 KiB, which fits in 1100K but not
    // in 900K. Bilinear lookups need about 816 KiB, so the same 900K is enough. A change to the
    // reader's buffers or to the map's size shifts these limits.
    const struct {
        std::vector<std::string> options;
        int exitCode;
    } budgets[] = {
        {{"--max-memory", "1100K"}, 0},
        {{"--max-memory", "900K"}, 1},
        {{"--max-memory", "900K", "--texture-filter", "bilinear"}, 0},
    };
    for (const auto &b : budgets) {
        std::vector<std::string> args = {"-q"};
        // The options go before the render command, as in the cases above.
        args.insert(args.end(), b.options.begin(), b.options.end());
        // The literals are wrapped in std::string because a braced list in a loop needs one common
        // element type.
        for (const std::string &a :
             {std::string("render"), dir / "scene.json", std::string("-o"), dir / "out.png"})
            args.push_back(a);
        const CommandResult r = runRender(args, dir);
        EXPECT_EQ(r.exitCode, b.exitCode) << b.options[1] << " " << r.err;
        // Only the refused budget prints a message to check; it must say that the mip levels were
        // counted in.
        if (b.exitCode) {
            EXPECT_NE(r.err.find("with its mip levels"), std::string::npos) << r.err;
        }
    }
}

// The address-space limit that stands in for a smaller machine cannot be
// combined with the sanitizers' own reservations (tests/support/sanitized.h).

TEST(CliInputs, SizesTooLargeForMemoryAreRefusedWithTheirSize) {
#ifdef ONDLE_SANITIZED
    // The skip returns from the test, and the preprocessor leaves the cases out of such a build
    // altogether.
    GTEST_SKIP() << "ulimit -v cannot run under a sanitizer";
#else
    const auto plain = sceneText(sceneWith("quad.obj"));
    // ulimit -v counts in KiB, so 2097152 is 2 GiB. It applies only to the shell that runCases
    // starts.
    const std::string limit = "ulimit -v 2097152"; // 2 GiB of address space
    // The sizes follow from 16 bytes a pixel: 16384 x 16384 makes 4.0 GiB and 16384 x 12000 about
    // 2.9 GiB, both refused up front. 11000 x 11000 makes 1.8 GiB, just under the limit, so it
    // passes that check and runs out during the work, which needs more than the pixels. All of
    // them exit with 4, unlike the 1 of a bad input.
    runCases(
        {
            {"bake larger than memory",
             plain,
             {"bake", "SCENE", "--object", "Quad", "--size", "16384", "-o", "OUT"},
             4,
             "bake: a 16384 x 16384 image needs 4.0 GiB, more than the 2.0 GiB of memory there "
             "is"},
            {"render larger than memory",
             plain,
             {"render", "SCENE", "--width", "16384", "--height", "16384", "-o", "OUT"},
             4,
             "render: a 16384 x 16384 image needs 4.0 GiB, more than the 2.0 GiB"},
            {"the scene's camera larger than memory",
             sceneText(R"({ "camera": { "width": 16384, "height": 12000 },
                            "objects": [ { "name": "Quad", "mesh": "quad.obj" } ] })"),
             {"render", "SCENE", "-o", "OUT"},
             4,
             "render: a 16384 x 12000 image needs 2.9 GiB, more than the 2.0 GiB"},
            {"memory running out during the work",
             plain,
             {"bake", "SCENE", "--object", "Quad", "--size", "11000", "-o", "OUT"},
             4,
             "bake: out of memory for a 11000 x 11000 image (1.8 GiB for its pixels alone)"},
        },
        limit);
#endif
}
