// Bad input through the command line: every case ends with a message that
// says what is wrong and where, a non-zero exit code, and no image.
#include <gtest/gtest.h>

#include "tests/e2e/cli_support.h"

using namespace clitest;

namespace {

// Runs the render tool on faulty scenes, arguments and modules and checks how it refuses them. A
// table holds the scene text, the arguments, the exit code and a piece of the message; one loop
// gives each row a fresh folder, writes the meshes and the scene, turns placeholders into real
// paths and runs the tool. A second test covers modules that are absent or cannot be loaded, and
// mistakes left to the argument parser. The codes tell the causes apart: 1 for the scene or the
// arguments, 2 for the module, 3 for an output that cannot be written.
const char *kQuadObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                       "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";
// The same quad without vt lines, so that the bake has no layout to write into.
const char *kQuadNoUVObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";
// Three corners against the quad's four: as a deformed pose of the quad it cannot match point for
// point.
const char *kTriangleObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n";

// objectExtra is pasted straight after the mesh entry, inside the object, so it must start with a
// comma, as in the "deformed" and "scale" cases. An empty shader string leaves an empty, valid
// shader list.
std::string sceneWith(const std::string &objectExtra, const std::string &shader = "") {
    return R"({ "objects": [ { "name": "Quad", "mesh": "quad.obj")" + objectExtra + R"( } ],
  "surfaces": [ { "name": "Default", "object": "Quad", "shaders": [ )" +
           shader + R"( ] } ] })";
}

struct Case {
    const char *name;
    std::string scene;             // written to scene.json unless empty
    std::vector<std::string> args; // "SCENE" and "OUT" stand for the paths
    int exitCode;
    // Searched for as a substring, because the full message may also hold the path of the
    // temporary folder, which differs from run to run.
    std::string message; // must appear on standard error
};

} // namespace

TEST(CliErrors, EachBadInputSaysWhatAndWhere) {
    // A valid shader for the unknown gradient input: with it the scene has inputs to search. The
    // case after that one leaves it out and expects the other message, that the shaders offer
    // none.
    const std::string shader = R"({ "server": "Ondle_NormalMap" })";
    const std::vector<Case> cases = {
        {"missing scene file",
         "",
         {"render", "nowhere.json", "-o", "OUT"},
         1,
         "nowhere.json: cannot open the scene file"},
        {"bad JSON",
         "{\n  \"objects\": [\n    { \"name\": }\n  ]\n}",
         {"render", "SCENE", "-o", "OUT"},
         1,
         "scene.json:3:15: bad JSON"},
        {"unknown key",
         R"({ "camera": { "fov": 40, "zoom": 2 } })",
         {"render", "SCENE", "-o", "OUT"},
         1,
         "scene.json: camera.zoom: unknown key"},
        {"out-of-range number",
         R"({ "camera": { "fov": 400 } })",
         {"render", "SCENE", "-o", "OUT"},
         1,
         "camera.fov: must be between 1 and 170 (is 400)"},
        {"wrong type",
         R"({ "lights": [ { "intensity": "bright" } ] })",
         {"render", "SCENE", "-o", "OUT"},
         1,
         "lights[0].intensity: must be a number"},
        {"unknown server",
         sceneWith("", R"({ "server": "Nope" })"),
         {"render", "SCENE", "-o", "OUT"},
         1,
         "surfaces[0].shaders[0].server: the module offers no shader \"Nope\""},
        {"unknown mode",
         sceneWith("", R"({ "server": "Ondle_NormalMap", "mode": "Bake" })"),
         {"render", "SCENE", "-o", "OUT"},
         1,
         "the shader has no mode \"Bake\""},
        {"missing mesh",
         R"({ "objects": [ { "name": "A", "mesh": "gone.obj" } ] })",
         {"render", "SCENE", "-o", "OUT"},
         1,
         "objects[0].mesh: "},
        {"deformed pose of another topology",
         sceneWith(R"(, "deformed": { "mesh": "triangle.obj" })"),
         {"render", "SCENE", "-o", "OUT"},
         1,
         "has another topology"},
        {"bake of an object without UVs",
         R"({ "objects": [ { "name": "Flat", "mesh": "quad_nouv.obj" } ] })",
         {"bake", "SCENE", "--object", "Flat", "-o", "OUT"},
         1,
         "object \"Flat\" has no UVs to bake into"},
        {"bake of an unknown object",
         sceneWith(""),
         {"bake", "SCENE", "--object", "Ball", "-o", "OUT"},
         1,
         "no object is named \"Ball\" (there are \"Quad\")"},
        {"unknown pass",
         sceneWith(""),
         {"render", "SCENE", "--pass", "depth", "-o", "OUT"},
         1,
         "unknown pass \"depth\""},
        {"unknown gradient input",
         sceneWith("", shader),
         {"render", "SCENE", "--pass", "input", "--input", "Moonlight", "-o", "OUT"},
         1,
         "no gradient input is named \"Moonlight\""},
        {"input pass without shaders",
         sceneWith(""),
         {"render", "SCENE", "--pass", "input", "--input", "Slope", "-o", "OUT"},
         1,
         "the scene's shaders offer none"},
        {"unknown image type",
         sceneWith(""),
         {"render", "SCENE", "-o", "picture.tga"},
         1,
         "unknown image type \".tga\""},
        {"float into PNG",
         sceneWith(""),
         {"render", "SCENE", "--depth", "float", "-o", "OUT"},
         1,
         "PNG holds 8 or 16 bits"},
        {"output folder missing",
         sceneWith(""),
         {"render", "SCENE", "-o", "no/such/dir/out.png"},
         3,
         "no/such/dir/out.png"},
        {"frame range into one name",
         sceneWith(""),
         {"render", "SCENE", "--frames", "0-3", "-o", "OUT"},
         1,
         "needs one run of '#' for the frame number"},
        {"frame range backwards",
         sceneWith(""),
         {"render", "SCENE", "--frames", "3-1", "-o", "f_#.png"},
         1,
         "--frames 3-1: the last frame comes before the first"},
        {"preview without frames",
         sceneWith(""),
         {"render", "SCENE", "--preview", "p.gif", "-o", "OUT"},
         1,
         "--preview and --sheet belong to --frames"},
        {"preview not a GIF",
         sceneWith(""),
         {"render", "SCENE", "--frames", "0-1", "--preview", "p.png", "-o", "f_#.png"},
         1,
         "the animated preview is a GIF image"},
        {"keyed number out of range",
         sceneWith(R"(, "scale": [1, [ { "frame": 0, "value": 1 }, { "frame": 9, "value": -1 } ], 1])"),
         {"render", "SCENE", "--frames", "0-1", "-o", "f_#.png"},
         1,
         "objects[0].scale[1][1].value: must be between"},
    };
    // A new folder for each case, so that no picture or scene of an earlier case can sway the
    // checks on files below.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // All three meshes are there in every case, so a run fails for the reason under test and
        // not for want of a mesh; gone.obj is the one name that is left unwritten.
        writeText(dir / "quad.obj", kQuadObj);
        writeText(dir / "quad_nouv.obj", kQuadNoUVObj);
        writeText(dir / "triangle.obj", kTriangleObj);
        if (!c.scene.empty())
            writeText(dir / "scene.json", c.scene);
        std::vector<std::string> args = {"-q"};
        // Besides the two placeholders, an argument with a slash or a dot counts as a path and is
        // moved into the folder: "f_#.png" and "no/such/dir/out.png" are, "--frames", "0-3" and
        // "depth" are not. A new case with a decimal number as an argument would have it turned
        // into a path too.
        for (const std::string &a : c.args)
            args.push_back(a == "SCENE" ? dir / "scene.json"
                           : a == "OUT" ? dir / "out.png"
                           : a.find('/') != std::string::npos || a.find('.') != std::string::npos
                               ? dir / a
                               : a);
        const CommandResult r = runRender(args, dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("ondle-render: "), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.png"));
        // The name that frame 0 would get from the pattern f_#.png used by the frame range cases.
        EXPECT_FALSE(fs::exists(dir / "f_0.png"));
        // Nothing half-written is left beside the output either.
        for (const auto &entry : fs::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().rfind(".tmp-", 0), std::string::npos);
    }
}

TEST(CliErrors, ModuleAndCommandLineProblems) {
    TempDir dir;
    writeText(dir / "quad.obj", kQuadObj);
    // The scene is valid, so the module is the only thing that can stop the render below.
    writeText(dir / "scene.json", sceneWith(""));

    CommandResult r = runRender(
        {"--module", dir / "missing.p", "render", dir / "scene.json", "-o", dir / "out.png"}, dir,
        false);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("missing.p"), std::string::npos) << r.err;

    // Here the file exists but is plain text, so loading it fails rather than finding it; info
    // needs no scene, which leaves the module as the only cause.
    writeText(dir / "fake.p", "not a module");
    r = runRender({"--module", dir / "fake.p", "info"}, dir, false);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("fake.p"), std::string::npos) << r.err;

    // Command-line mistakes are CLI11's to report, with its own non-zero codes.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"render", dir / "scene.json"},
          std::vector<std::string>{"bake", dir / "scene.json", "--object", "Quad", "--size", "0",
                                   "-o", dir / "out.png"},
          std::vector<std::string>{"--threads", "-3", "info"}}) {
        // In turn: no output given, a bake size of 0, a negative thread count. Only a non-zero
        // code and some message are asked for, since both come from the parser library.
        r = runRender(args, dir);
        EXPECT_NE(r.exitCode, 0) << args[0];
        EXPECT_FALSE(r.err.empty()) << args[0];
    }
    // The folder is shared by the whole test, so this covers the render with the missing module as
    // well as the bake of size 0.
    EXPECT_FALSE(fs::exists(dir / "out.png"));
}
