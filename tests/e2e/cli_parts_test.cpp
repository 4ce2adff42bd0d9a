// A render split into parts (render --part K/N) and put together again
// (assemble): the parts of a still join into the single run's file byte for
// byte in every format, a set that is not whole or not of one render is
// refused with nothing written, and the parts of a range are its frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/cli_support.h"

using namespace clitest;

namespace {

// The path starts from the source folder, so scene files written to a temporary folder can still
// name the mesh.
const std::string kTube = std::string(ONDLE_SOURCE_DIR) + "/examples/cylinder.obj";

// The tube with its map, bending over frames 0 to 9, and with a gradient
// input so that the shader reads more than the map.
std::string tubeScene() {
    // The raw string is closed and reopened once to splice in kTube; everything else is literal
    // JSON. The image file "map.png" is a bare name, which SetUp creates beside the scene. The odd
    // picture size, 97 x 55, cannot be halved evenly, so the tiles of a split differ in size.
    return R"({
  "fps": 10,
  "camera": { "position": [-0.35, 4.91, -2.44], "rotation": [0, 55, 0], "fov": 38,
              "width": 97, "height": 55 },
  "lights": [ { "type": "distant", "rotation": [35, 30, 0] } ],
  "images": [ { "name": "map", "file": "map.png" } ],
  "objects": [ { "name": "Tube", "mesh": ")" +
           kTube + R"(",
                 "deformed": { "deformer": "bend",
                   "angle": [ { "frame": 0, "value": 0 }, { "frame": 9, "value": 90 } ] } } ],
  "surfaces": [ { "name": "Default", "object": "Tube", "smoothingAngle": 89.5,
                  "specular": 0.3, "glossiness": 0.5,
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Do normal mapping",
                                 "layers": [ { "type": "image", "image": "map" },
                                             { "type": "gradient", "input": "Slope",
                                               "opacity": 0.3 } ] } ] } ]
})";
}

// gtest builds a new fixture object for each test, so every test has its own folder and its own
// freshly baked map, and file names may repeat between tests.
class CliParts : public ::testing::Test {
protected:
    // The order matters: the map must be baked before any test renders shot.json, which uses it as
    // a texture. A failed ASSERT here makes gtest skip the test body, so no test runs without its
    // map.
    void SetUp() override {
        writeText(dir / "bake.json", R"({
  "objects": [ { "name": "Tube", "mesh": ")" + kTube + R"(" } ],
  "surfaces": [ { "name": "Default", "object": "Tube", "smoothingAngle": 89.5,
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ] } ]
})");
        const CommandResult r = runRender({"-q", "bake", dir / "bake.json", "--object", "Tube",
                                           "--size", "64", "-o", dir / "map.png"},
                                          dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        writeText(dir / "shot.json", tubeScene());
    }

    // Renders the still's N parts into dir/<stem>_#<ext> with `extra`.
    std::vector<std::string> parts(const std::string &stem, const std::string &ext, int n,
                                   const std::vector<std::string> &extra) {
        // The tool replaces the "#" in the output name with the part's number: stem "tile", ".exr"
        // and n = 4 give tile_1.exr to tile_4.exr. Parts count from 1 but the vector from 0, so
        // files[k - 1] is part k.
        std::vector<std::string> files;
        for (int k = 1; k <= n; ++k) {
            std::vector<std::string> args = {"-q",     "render", dir / "shot.json",
                                             "--part", std::to_string(k) + "/" + std::to_string(n),
                                             "-o",     dir / (stem + "_#" + ext)};
            args.insert(args.end(), extra.begin(), extra.end());
            const CommandResult r = runRender(args, dir);
            // EXPECT rather than ASSERT, because gtest's fatal checks need a function returning
            // void. After a failed run the returned list may therefore name a file that does not
            // exist.
            EXPECT_EQ(r.exitCode, 0) << r.err;
            files.push_back(dir / (stem + "_" + std::to_string(k) + ext));
        }
        return files;
    }

    // The list is taken by value because it is turned into the command line in place: two parts
    // become "-q assemble p1 p2 -o output".
    CommandResult assemble(std::vector<std::string> files, const std::string &output) {
        files.insert(files.begin(), {"-q", "assemble"});
        files.insert(files.end(), {"-o", output});
        return runRender(files, dir);
    }

    TempDir dir;
};

// Each case renders the still once whole and once in parts with identical options, then joins the
// parts and compares the two files.
TEST_F(CliParts, StillPartsJoinIntoTheSingleRunsFileInEveryFormat) {
    struct Case {
        const char *ext;
        std::vector<std::string> options;
        int parts;
    };
    // An entry with --png or --colour must hold just that option and its value, since the code
    // below moves only such a pair in front of the subcommand.
    const Case cases[] = {
        {".png", {}, 4},
        {".png", {"--depth", "16", "--pass", "normal"}, 6},
        {".png", {"--png", "smallest"}, 3},
        {".png", {"--colour", "linear"}, 2},
        {".exr", {}, 4},
        {".exr", {"--depth", "half", "--width", "64", "--height", "40"}, 5},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " case " + std::to_string(i));
        // The increment comes after the trace above has read i, so the trace and the file names
        // carry the same case number.
        const std::string stem = "case" + std::to_string(i++);
        // --png and --colour are common options: before the subcommand.
        std::vector<std::string> render = {"-q"};
        std::vector<std::string> options = c.options;
        if (options.size() == 2 && (options[0] == "--png" || options[0] == "--colour")) {
            render = {"-q", options[0], options[1]};
            options.clear();
        }
        // For the "smallest" case this becomes "-q --png smallest render shot.json -o case2.png";
        // for the "half" case the options follow the output name instead.
        std::vector<std::string> one = render;
        one.insert(one.end(), {"render", dir / "shot.json", "-o", dir / (stem + c.ext)});
        one.insert(one.end(), options.begin(), options.end());
        CommandResult r = runRender(one, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> files;
        for (int k = 1; k <= c.parts; ++k) {
            std::vector<std::string> args = render;
            args.insert(args.end(), {"render", dir / "shot.json", "--part",
                                     std::to_string(k) + "/" + std::to_string(c.parts), "-o",
                                     dir / (stem + "_part_#" + c.ext)});
            args.insert(args.end(), options.begin(), options.end());
            r = runRender(args, dir);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            files.push_back(dir / (stem + "_part_" + std::to_string(k) + c.ext));
        }
        // Given in any order.
        std::swap(files.front(), files.back());
        // After the swap four parts arrive as 4, 2, 3, 1, so a join that trusted the argument
        // order would put tiles in the wrong place.
        r = assemble(files, dir / (stem + "_joined" + c.ext));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Whole files are compared, not pixels, so the header, metadata and compression of the
        // joined file must match the single run's as well.
        EXPECT_EQ(readText(dir / (stem + "_joined" + c.ext)), readText(dir / (stem + c.ext)));
    }
}

TEST_F(CliParts, EachPartHoldsOnlyItsTile) {
    // Four parts without extra options; files[1] below is part 2, the upper right tile.
    const auto files = parts("tile", ".exr", 4, {});
    const Picture whole = [&] {
        const CommandResult r =
            runRender({"-q", "render", dir / "shot.json", "-o", dir / "whole.exr"}, dir);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return readPicture(dir / "whole.exr");
    }();
    // 97 x 55 in a 2 x 2 grid: the second tile is columns 48 to 96 of rows 0 to 26.
    auto in = OIIO::ImageInput::open(files[1]);
    ASSERT_TRUE(in);
    const OIIO::ImageSpec header = in->spec();
    // The full size is that of the whole picture, while x, y, width and height place the tile in
    // it. Halving 97 and rounding down gives 48, which leaves 49 columns for the right tile; 55
    // gives 27 rows for the upper one.
    EXPECT_EQ(header.full_width, 97);
    EXPECT_EQ(header.full_height, 55);
    EXPECT_EQ(header.x, 48);
    EXPECT_EQ(header.y, 0);
    EXPECT_EQ(header.width, 49);
    EXPECT_EQ(header.height, 27);
    std::vector<float> tile(static_cast<size_t>(header.width) * header.height * 4);
    ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, tile.data()));
    // The tile's own column x is column 48 + x of the whole picture, and rows agree because the
    // tile starts at row 0. Floats are compared exactly: rendering a part may not change a sample.
    for (int y = 0; y < header.height; ++y)
        for (int x = 0; x < header.width; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(tile[(static_cast<size_t>(y) * header.width + x) * 4 + c],
                          whole.at(48 + x, y)[c]);
}

TEST_F(CliParts, AssembleRefusesASetThatIsNotOneWholeRender) {
    const auto files = parts("p", ".png", 4, {});
    // One column wider than the other set but with the same part count and format, so only the
    // render itself tells these parts apart.
    const auto other = parts("wide", ".png", 4, {"--width", "98"});
    const auto exr = parts("e", ".exr", 4, {});
    ASSERT_EQ(runRender({"-q", "render", dir / "shot.json", "-o", dir / "plain.png"}, dir).exitCode,
              0);
    struct Case {
        const char *what;
        std::vector<std::string> files;
        const char *message;
    };
    // Each set has a single fault. The doubled one, for example, holds all four parts and part 3
    // once more, so nothing is missing from it.
    const Case cases[] = {
        {"a part missing", {files[0], files[1], files[3]}, "part 3 of 4 is missing"},
        {"a part doubled", {files[0], files[1], files[2], files[2], files[3]},
         "part 3 of 4 is given twice"},
        {"a part of another render", {files[0], files[1], files[2], other[3]},
         "is a part of another render"},
        {"formats mixed", {files[0], files[1], files[2], exr[3]}, "is a float EXR"},
        {"a whole image", {dir / "plain.png"}, "carries no ondle-render part note"},
        {"no image", {dir / "shot.json"}, "a part is a .png or .exr file"},
    };
    for (const Case &c : cases) {
        const CommandResult r = assemble(c.files, dir / "joined.png");
        EXPECT_EQ(r.exitCode, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        // The cases share one output name, so a file left by one case would also fail those after
        // it.
        EXPECT_FALSE(fs::exists(dir / "joined.png")) << c.what;
    }
    // The set is whole this time; only the output's format differs from that of the parts.
    const CommandResult r = assemble(files, dir / "joined.exr");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the parts are 8-bit PNG files"), std::string::npos) << r.err;
}

TEST_F(CliParts, RangePartsAreRunsOfItsFramesWithTheSingleRunsFiles) {
    CommandResult r = runRender(
        {"-q", "render", dir / "shot.json", "--frames", "0-9", "-o", dir / "one_##.png"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Ten frames do not divide by three; cuts at 10k/3 rounded down fall at 3, 6 and 10, so the
    // last run has four frames.
    const std::vector<std::vector<int>> runs = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8, 9}};
    for (int k = 1; k <= 3; ++k) {
        // A folder for each part means its listing is exactly what that part wrote, and a frame
        // outside the run would show up.
        fs::create_directory(dir / ("part" + std::to_string(k)));
        r = runRender({"-q", "render", dir / "shot.json", "--frames", "0-9", "--part",
                       std::to_string(k) + "/3", "-o",
                       dir / ("part" + std::to_string(k) + "/f_##.png")},
                      dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<int> written;
        for (const auto &e : fs::directory_iterator(dir / ("part" + std::to_string(k)))) {
            // With a range, "##" stands for the frame in two digits: "f_03.png" yields frame 3 and
            // is compared with "one_03.png" of the single run.
            const std::string name = e.path().filename().string();
            written.push_back(std::stoi(name.substr(2, 2)));
            EXPECT_EQ(readText(e.path().string()), readText(dir / ("one_" + name.substr(2))))
                << name;
        }
        // A directory listing comes in no set order.
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, runs[static_cast<size_t>(k - 1)]) << "part " << k;
    }
    // Part 1 of 3 has only frames 0 to 2, too few for a sheet of the range, so the request is
    // refused and the message points to assemble.
    r = runRender({"-q", "render", dir / "shot.json", "--frames", "0-9", "--part", "1/3",
                   "--sheet", dir / "s.png", "-o", dir / "x_##.png"},
                  dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("assemble --preview"), std::string::npos) << r.err;
}

TEST_F(CliParts, AssembleMakesTheSheetOfARangesFrames) {
    // Untagged, the frames' samples are the sheet's samples.
    CommandResult r = runRender({"-q", "--colour", "linear", "render", dir / "shot.json", "--frames",
                                 "0-7", "-o", dir / "f_##.png", "--sheet", dir / "in_run.png"},
                                dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> args = {"-q", "assemble", "--sheet", dir / "sheet.png"};
    // The fixed "0" before the digit matches the "##" names only for frames below 10.
    for (int f = 0; f < 8; ++f)
        args.push_back(dir / ("f_0" + std::to_string(f) + ".png"));
    r = runRender(args, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The frames as 8-bit files give the sheet of the run's own images to
    // within a few steps of 8 bits (the scaling filter spreads the frames'
    // rounding).
    const Picture sheet = readPicture(dir / "sheet.png"), inRun = readPicture(dir / "in_run.png");
    // Both sizes must agree before the loop, which indexes the second picture by the length of the
    // first.
    ASSERT_EQ(sheet.width, inRun.width);
    ASSERT_EQ(sheet.height, inRun.height);
    for (size_t i = 0; i < sheet.pixels.size(); ++i)
        ASSERT_NEAR(sheet.pixels[i], inRun.pixels[i], 3.0 / 255) << i;
    // An output that is one of the frames is refused before anything is read.
    r = runRender({"-q", "assemble", "--sheet", dir / "f_00.png", dir / "f_00.png"}, dir);
    // The code is 3 here, not the 1 given for an unusable set of parts.
    EXPECT_EQ(r.exitCode, 3);
}

} // namespace
