// Reading scene files: a complete file with every kind of entry, the
// defaults of a minimal one, paths against the file's folder, and the
// message of each mistake.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "host/services.h"
#include "hostsim/io/json_scene.h"

using namespace hostsim;

// The entries refer to each other: the surface is bound to the object "Tube" and the image layer
// to the image "map", so names have to be resolved across lists for this to parse. The test
// creates none of the mesh or image files it names, so parsing must work on the paths alone,
// without needing the files to be there.
TEST(RenderJsonScene, CompleteFileWithPathsFromItsFolder) {
    // The second argument is the name that error messages carry, the third the folder that
    // relative paths are joined to. Nothing is read from disk under either of them here.
    const SceneSettings s = parseSceneText(R"({
  "camera": { "position": [1, 2, 3], "rotation": [10, 20, 30], "fov": 50, "width": 320, "height": 200 },
  "ambient": { "color": [0.5, 0.5, 1], "intensity": 0.2 },
  "time": 1.5, "frame": 45,
  "lights": [ { "name": "Sun", "type": "distant", "rotation": [0, 45, 0] },
              { "type": "point", "position": [0, 5, 0], "color": [1, 0.9, 0.8],
                "intensity": 2, "shadows": false } ],
  "images": [ { "name": "map", "file": "maps/map.png" }, { "name": "abs", "file": "/tmp/a.exr" } ],
  "objects": [ { "name": "Tube", "mesh": "tube.obj", "scale": [2, 2, 2],
                 "deformed": { "deformer": "bend", "angle": 90 } },
               { "name": "Pose", "mesh": "a.obj", "deformed": { "mesh": "b.obj" } } ],
  "surfaces": [ { "name": "Skin", "object": "Tube", "color": [1, 0, 0], "specular": 0.5,
                  "smoothingAngle": 60,
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Do normal mapping",
                                 "percentage": 75,
                                 "layers": [ { "type": "image", "image": "map", "uvMap": "UV" },
                                             { "type": "constant", "color": [0.5, 0.5, 1],
                                               "opacity": 0.5 },
                                             { "type": "gradient", "input": "Slope",
                                               "keys": [ { "value": 0, "color": [0, 0, 0] },
                                                         { "value": 1, "color": [1, 1, 1] } ] } ] } ] } ]
})",
                                           "scenes/s.json", "scenes");
    EXPECT_EQ(s.camera.width, 320);
    EXPECT_DOUBLE_EQ(s.camera.fov, 50);
    EXPECT_DOUBLE_EQ(s.ambientIntensity, 0.2);
    EXPECT_EQ(s.frame, 45);
    // Fatal on a mismatch, because the checks below index into the list.
    ASSERT_EQ(s.lights.size(), 2u);
    EXPECT_EQ(s.lights[1].type, LWLIGHT_POINT);
    // The second light gives no name, so it gets one from its place in the list, counted from 1:
    // index 1 becomes "Light 2". Error messages count from 0 instead and would call the same entry
    // lights[1].
    EXPECT_EQ(s.lights[1].name, "Light 2");
    EXPECT_FALSE(s.lights[1].shadows);
    // A relative path is joined to the folder: "scenes" and "maps/map.png" give
    // "scenes/maps/map.png". The absolute path of the second image must come through unchanged,
    // and the meshes, including the one inside "deformed", follow the relative rule.
    EXPECT_EQ(s.images[0].file, "scenes/maps/map.png");
    EXPECT_EQ(s.images[1].file, "/tmp/a.exr");
    EXPECT_EQ(s.objects[0].mesh, "scenes/tube.obj");
    // "deformed" takes one of two forms, and the two objects cover one each: a deformer with its
    // angle, or a second mesh file. Giving both or neither is a mistake, tested further down.
    EXPECT_EQ(s.objects[0].deformed->deformer, "bend");
    EXPECT_DOUBLE_EQ(s.objects[0].deformed->angle, 90);
    EXPECT_EQ(s.objects[1].deformed->mesh, "scenes/b.obj");
    ASSERT_EQ(s.surfaces.size(), 1u);
    EXPECT_DOUBLE_EQ(*s.surfaces[0].smoothingAngle, 60);
    const ShaderSettings &sh = s.surfaces[0].shaders[0];
    EXPECT_EQ(*sh.mode, "Do normal mapping");
    EXPECT_DOUBLE_EQ(*sh.percentage, 75);
    // Each layer type has its own keys, so the three layers are checked for different fields: the
    // image's UV map, the constant's opacity and the gradient's keys. The size check is fatal
    // because index 2 is read below.
    ASSERT_EQ(sh.layers.size(), 3u);
    EXPECT_EQ(sh.layers[0].uvMap, "UV");
    EXPECT_DOUBLE_EQ(sh.layers[1].opacity, 0.5);
    EXPECT_EQ(sh.layers[2].keys.size(), 2u);
    // The shader remembers its place in the document, written as in the error messages, so that a
    // problem found after its own entry was read can still be reported there. The unknown image
    // "none" in the table below is reported at this kind of place, the shader's, not at the
    // layer's.
    EXPECT_EQ(sh.where, "surfaces[0].shaders[0]");
}

TEST(RenderJsonScene, AnEmptySceneHasTheDefaults) {
    const SceneSettings s = parseSceneText("{}", "e.json", ".");
    EXPECT_EQ(s.camera.width, 640);
    EXPECT_TRUE(s.objects.empty());
    EXPECT_DOUBLE_EQ(s.ambientIntensity, 0.05);
    // The object list is needed even in this minimal scene, since a surface naming an unknown
    // object is refused. The shader is copied out because the parsed scene is a temporary that
    // ends with this statement; a reference into it would dangle.
    const ShaderSettings sh = parseSceneText(R"({ "objects": [ { "name": "A", "mesh": "a.obj" } ],
          "surfaces": [ { "name": "S", "object": "A", "shaders": [ { "server": "X" } ] } ] })",
                                             "e.json", ".")
                                  .surfaces[0]
                                  .shaders[0];
    // An absent key stays unset instead of being filled with a default here, so later code can
    // tell "not given" from a value that happens to equal the default.
    EXPECT_FALSE(sh.mode); // the shader keeps its own defaults
    EXPECT_FALSE(sh.percentage);
}

// Each row is a text with a mistake and a part of the message it must give. Two forms of place
// appear: broken syntax is reported as file:line:column, while well-formed JSON with wrong
// contents is reported by a path of keys and indices counted from 0, such as lights[0].type.
TEST(RenderJsonScene, EachMistakeNamesTheFileAndThePlace) {
    // A valid object "A" for the rows about surfaces. Without it their surface would fail first
    // for naming an unknown object, and the mistake under test would not be reached.
    const std::string obj = R"("objects": [ { "name": "A", "mesh": "a.obj" } ])";
    // The message is only searched for within the full text, so a row may leave out the "f.json:"
    // prefix or the end of the sentence. The texts are owned strings because some are joined from
    // pieces at run time.
    struct Case {
        std::string text;
        std::string message;
    };
    // In the first row the comma after "width": 10 promises another key, but the closing brace
    // comes next, as the first character of the fourth line: hence 4:1. Among the rows for
    // repeated keys, the one with lights[2].name also has a list at lights[1] where an object
    // belongs; the repeated key must be the mistake reported, so that check has to come before the
    // entries' types are judged.
    const Case cases[] = {
        {"{ \"camera\": {\n  \"fov\": 40,\n  \"width\": 10,\n}", "f.json:4:1: bad JSON"},
        {"", "f.json:1:1: bad JSON"},
        {"[1, 2]", "f.json: the document: must be an object"},
        {R"({ "camers": {} })", "f.json: camers: unknown key"},
        {R"({ "camera": { "width": 0 } })", "camera.width: must be between 1 and 16384 (is 0)"},
        {R"({ "camera": { "width": 2.5 } })", "camera.width: must be a whole number"},
        {R"({ "camera": { "position": [1, 2] } })",
         "camera.position: must be a list of three numbers"},
        {R"({ "camera": { "position": [1, "2", 3] } })", "camera.position[1]: must be a number"},
        {R"({ "lights": [ { "type": "spot" } ] })",
         "lights[0].type: must be \"distant\" or \"point\""},
        {R"({ "lights": { "type": "point" } })", "lights: must be a list"},
        {R"({ "lights": [ { "shadows": 1 } ] })", "lights[0].shadows: must be true or false"},
        {R"({ "ambient": { "intensity": -1 } })", "ambient.intensity: must be between 0 and 1000"},
        {R"({ "objects": [ { "mesh": "a.obj" } ] })", "objects[0]: needs \"name\""},
        {R"({ "objects": [ { "name": "A", "mesh": "" } ] })", "objects[0].mesh: must not be empty"},
        {R"({ "objects": [ { "name": "A", "mesh": "a.obj", "scale": [1, 0, 1] } ] })",
         "objects[0].scale[1]: must be between"},
        {R"({ "objects": [ { "name": "A", "mesh": "a.obj" }, { "name": "A", "mesh": "b.obj" } ] })",
         "objects[1].name: another object has the name \"A\""},
        {R"({ "objects": [ { "name": "A", "mesh": "a.obj", "deformed": { } } ] })",
         "objects[0].deformed: needs either \"mesh\" or \"deformer\""},
        {R"({ "objects": [ { "name": "A", "mesh": "a.obj", "deformed": { "deformer": "melt" } } ] })",
         "objects[0].deformed.deformer: must be \"bend\" or \"twist\""},
        {R"({ "objects": [ { "name": "A", "mesh": "a.obj", "deformed": { "mesh": "b.obj", "angle": 3 } } ] })",
         "objects[0].deformed.angle: belongs to a deformer"},
        {R"({ "surfaces": [ { "name": "S", "object": "B" } ] })",
         "surfaces[0].object: no object is named \"B\""},
        {"{ " + obj +
             R"(, "surfaces": [ { "name": "S", "object": "A", "smoothingAngle": 200 } ] })",
         "surfaces[0].smoothingAngle: must be between 0 and 180"},
        {"{ " + obj +
             R"(, "surfaces": [ { "name": "S", "object": "A" }, { "name": "S", "object": "A" } ] })",
         "surfaces[1].name: the object has another surface named \"S\""},
        {"{ " + obj +
             R"(, "surfaces": [ { "name": "S", "object": "A", "shaders": [ { "mode": "x" } ] } ] })",
         "surfaces[0].shaders[0]: needs \"server\""},
        {"{ " + obj +
             R"(, "surfaces": [ { "name": "S", "object": "A", "shaders": [ { "server": "X", "percentage": 5000 } ] } ] })",
         "surfaces[0].shaders[0].percentage: must be between -1000 and 1000"},
        {"{ " + obj +
             R"(, "surfaces": [ { "name": "S", "object": "A", "shaders": [ { "server": "X", "layers": [ { "type": "image", "image": "none" } ] } ] } ] })",
         "surfaces[0].shaders[0]: no image is named \"none\""},
        {"{ " + obj +
             R"(, "surfaces": [ { "name": "S", "object": "A", "shaders": [ { "server": "X", "layers": [ { "type": "noise" } ] } ] } ] })",
         "surfaces[0].shaders[0].layers[0].type: must be \"image\", \"constant\" or \"gradient\""},
        {"{ " + obj +
             R"(, "surfaces": [ { "name": "S", "object": "A", "shaders": [ { "server": "X", "layers": [ { "type": "constant", "input": "Slope" } ] } ] } ] })",
         "surfaces[0].shaders[0].layers[0].input: unknown key"},
        {R"({ "images": [ { "name": "m", "file": "a.png" }, { "name": "m", "file": "b.png" } ] })",
         "images[1].name: another image has the name \"m\""},
        {R"({ "time": 1e999 })", "bad JSON"},
        {R"({ "fps": 0 })", "fps: must be between"},
        {R"({ "objects": [ { "name": "A", "mesh": "a.obj", "position": [0, [], 0] } ] })",
         "objects[0].position[1]: a list of keys needs at least one key"},
        {R"({ "objects": [ { "name": "A", "mesh": "a.obj", "position": [0, [ { "frame": 1 } ], 0] } ] })",
         "objects[0].position[1][0]: a key needs \"frame\" and \"value\""},
        {R"({ "objects": [ { "name": "A", "mesh": "a.obj", "scale": [1, [ { "frame": 0, "value": 0 } ], 1] } ] })",
         "objects[0].scale[1][0].value: must be between 1e-09"},
        {R"({ "lights": [ { "intensity": [ { "frame": 4, "value": 1 }, { "frame": 4, "value": 2 } ] } ] })",
         "lights[0].intensity[1].frame: keys must be in increasing frame order"},
        {R"({ "lights": [ { "intensity": [ { "frame": 0, "value": 1, "ease": 2 } ] } ] })",
         "lights[0].intensity[0].ease: unknown key"},
        {R"({ "lights": [ { "intensity": [ 3 ] } ] })", "lights[0].intensity[0]: must be an object"},
        // A key given twice would otherwise keep one of the two silently.
        {R"({ "time": 1, "frame": 2, "time": 3 })", "f.json: time: the key appears twice"},
        {R"({ "camera": { "fov": 30, "width": 8, "fov": 50 } })",
         "f.json: camera.fov: the key appears twice"},
        {R"({ "lights": [ {}, [1, [2]], { "name": "a", "name": "b" } ] })",
         "f.json: lights[2].name: the key appears twice"},
        {"{ " + obj +
             R"(, "surfaces": [ { "name": "S", "object": "A", "shaders": [ { "server": "X" }, { "server": "X", "layers": [ { "type": "constant", "opacity": 1, "opacity": 0 } ] } ] } ] })",
         "f.json: surfaces[0].shaders[1].layers[0].opacity: the key appears twice"},
    };
    for (const Case &c : cases) {
        // Adds the scene text to any failure in this round, since all rows share the same lines of
        // checking.
        SCOPED_TRACE(c.text);
        try {
            parseSceneText(c.text, "f.json", ".");
            // Reached only if the parser returned normally. It records the failure without leaving
            // the loop, so the remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const SceneFileError &e) {
            const std::string what = e.what();
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix check: every message must begin with the file's name, whichever form of place
            // follows.
            EXPECT_EQ(what.rfind("f.json:", 0), 0u) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
    // A file that cannot be opened gives the same exception type as one with bad contents, so
    // callers need a single handler.
    EXPECT_THROW(parseSceneFile("/nonexistent/scene.json"), SceneFileError);
}

// A scene file must be a regular file: a folder is not "bad JSON", and a pipe
// or a device would block the read or never end it.
TEST(RenderJsonScene, ReadsOnlyRegularFiles) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ondle-scene-XXXXXX").string();
    // mkdtemp replaces the six X in the string itself and creates the folder, so the string holds
    // the real path only after this call and must be writable. The checks here are fatal because
    // the cases depend on these entries.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string fifo = (dir / "pipe.json").string();
    // Nobody opens the pipe for writing, so a plain blocking open for reading would hang the test
    // instead of failing it. The kind of file has to be found out before that.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, const char *> cases[] = {
        {dir.string(), "cannot open the scene file: it is a folder, not a file"},
        {fifo, "cannot open the scene file: it is a named pipe, not a regular file"},
        {"/dev/urandom", "cannot open the scene file: it is a device, not a regular file"},
        {(dir / "absent.json").string(), "cannot open the scene file: it does not exist"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        try {
            parseSceneFile(c.first);
            ADD_FAILURE() << "accepted";
        } catch (const SceneFileError &e) {
            // The whole message is compared, not a part of it: the path as given, a colon, then
            // the reason. A changed word in the reader has to be changed here too.
            EXPECT_EQ(std::string(e.what()), c.first + ": " + c.second);
        }
    }
    std::filesystem::remove_all(dir);
}
