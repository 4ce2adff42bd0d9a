// Image quality through the command line: antialiased renders (their
// default, --samples 1 as before, the scene's own count), supersampled
// bakes whose normals stay unit and whose misses are counted per texel, and
// colour: the lit colour pass through the sRGB curve and tagged so in PNG,
// multiplied by its alpha in OpenEXR, every map and data pass linear and
// tagged as data.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

#include "tests/e2e/projection_fixture.h"

using namespace clitest;

namespace {

// Opened in binary so that the bytes arrive unchanged; a file that cannot be opened gives an empty
// vector, which colourChunks turns into an empty map.
std::vector<unsigned char> fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A PNG's chunks between the header and the image data, by type, with their data.
std::map<std::string, std::vector<unsigned char>> colourChunks(const std::string &path) {
    const std::vector<unsigned char> b = fileBytes(path);
    std::map<std::string, std::vector<unsigned char>> chunks;
    // Starts after the 8-byte signature. A chunk is 4 bytes of length, 4 of type, the data and a
    // 4-byte checksum, so at least 12 bytes must be left for the length and type to be readable.
    for (size_t at = 8; at + 12 <= b.size();) {
        // PNG lengths are big-endian. Each high byte is widened before its shift, since an
        // unsigned char would otherwise become an int and a shift by 24 could reach its sign bit.
        const size_t length = (size_t{b[at]} << 24) | (size_t{b[at + 1]} << 16) |
                              (size_t{b[at + 2]} << 8) | b[at + 3];
        const std::string type(b.begin() + static_cast<long>(at) + 4,
                               b.begin() + static_cast<long>(at) + 8);
        // The colour tags must come before the image data, so the walk ends here and a tag placed
        // later counts as absent.
        if (type == "IDAT")
            break;
        // IHDR is in every PNG; leaving it out is what lets a test call empty() to say that a file
        // carries no tags.
        if (type != "IHDR")
            chunks[type].assign(b.begin() + static_cast<long>(at) + 8,
                                b.begin() + static_cast<long>(at + 8 + length));
        // The length counts the data alone: a gAMA chunk with 4 bytes of data moves the position
        // on by 16.
        at += 12 + length;
    }
    return chunks;
}

// A PNG's samples as the file stores them, alpha not multiplied in.
Picture readStraight(const std::string &path) {
    Picture p;
    OIIO::ImageSpec config;
    // Without this hint OpenImageIO multiplies a PNG's colour by its alpha on reading, and the
    // edge comparison below would find the multiplication in both files.
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path, &config);
    // A file that cannot be opened gives a default Picture rather than a failure here.
    if (!in)
        return p;
    p.width = in->spec().width;
    p.height = in->spec().height;
    p.channels = in->spec().nchannels;
    p.pixels.resize(static_cast<size_t>(p.width) * p.height * p.channels);
    // Asking for FLOAT scales integer samples to 0..1, so a 16-bit 65535 arrives as 1.0 and one
    // step is 1/65535, the tolerance used below.
    in->read_image(0, 0, 0, p.channels, OIIO::TypeDesc::FLOAT, p.pixels.data());
    return p;
}

// The sRGB encoding: a straight line near black, a power curve above it. A linear 0.2 becomes
// about 0.485 and 0.6 about 0.798, while 0 and 1 stay where they are.
double srgb(double linear) {
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// CAMERA sits inside the camera object after its last value, so whatever replaces it must be empty
// or begin with a comma.
const char *kSphere = R"({
  "camera": { "position": [0, 0, -4], "fov": 40, "width": 64, "height": 64 CAMERA },
  "lights": [ { "name": "Key", "type": "distant", "rotation": [30, 30, 0] } ],
  "objects": [ { "name": "Sphere", "mesh": "sphere.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Sphere", "smoothingAngle": 89.5,
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ] } ]
})";

std::string sphereScene(const std::string &camera = "") {
    std::string s = kSphere;
    // The search is case-sensitive, so it passes over the "camera" key and finds the placeholder.
    // With the default empty text the placeholder just vanishes and the scene names no sample
    // count.
    s.replace(s.find("CAMERA"), 6, camera);
    return s;
}

// Pixels whose alpha lies strictly between 0 and 1: a silhouette's edge.
int partlyCovered(const Picture &p) {
    // Reads the alpha as the fourth channel, so the picture must have four. Exactly 0 and exactly
    // 1 are not counted.
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            n += p.at(x, y)[3] > 0.0f && p.at(x, y)[3] < 1.0f;
    return n;
}

} // namespace

// Compares four renders of one sphere that differ only in where the sample count comes from and in
// the thread count. Pixels are compared for exact equality, so averaging that depended on the
// order in which threads finish would fail.
TEST(CliImageQuality, RendersAreAntialiasedByDefaultAndOneSampleIsTheCentre) {
    TempDir dir;
    ASSERT_TRUE(makeMeshes(dir, 0.5, "sphere.obj"));
    writeText(dir / "scene.json", sphereScene());
    writeText(dir / "one.json", sphereScene(R"(, "samples": 1)"));
    const auto render = [&](const std::string &scene, std::vector<std::string> extra,
                            const std::string &out, const std::string &threads = "0") {
        std::vector<std::string> args = {"-q",     "--threads", threads, "render", dir / scene,
                                         "--pass", "normal",    "-o",    dir / out};
        args.insert(args.end(), extra.begin(), extra.end());
        const CommandResult r = runRender(args, dir);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
        // returns a Picture.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return readPicture(dir / out);
    };
    const Picture aa = render("scene.json", {}, "aa.exr");
    const Picture one = render("scene.json", {"--samples", "1"}, "one.exr");
    const Picture fromScene = render("one.json", {}, "scene_one.exr");
    // Three things vary at once: the scene asks for 1 sample, the option for 16, and 7 threads do
    // the work. Equality with aa then also fixes the default at the result of 16 samples.
    const Picture many = render("one.json", {"--samples", "16"}, "many.exr", "7");
    ASSERT_EQ(aa.width, 64);
    EXPECT_GT(partlyCovered(aa), 40) << "the silhouette is antialiased";
    // A single ray hits or misses, so each alpha must be 0 or 1.
    EXPECT_EQ(partlyCovered(one), 0);
    EXPECT_EQ(fromScene.pixels, one.pixels) << "the scene's samples";
    EXPECT_EQ(many.pixels, aa.pixels) << "--samples wins over the scene; any thread count";
    // The normal pass stays a pass of unit normals, edges included.
    for (int y = 0; y < aa.height; ++y)
        for (int x = 0; x < aa.width; ++x)
            if (aa.at(x, y)[3] > 0.0f) {
                // A plain average of unit normals is too short: two that stand 60 degrees apart
                // average to a length of 0.866. The tolerance of 1e-4 therefore fails unless the
                // mean is brought back to unit length.
                const hostsim::Vec3 n = decodeColour(aa.at(x, y));
                ASSERT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-4)
                    << x << "," << y;
            }
}

TEST(CliImageQuality, ColourIsWrittenThroughTheSrgbCurveAndDataAsItIs) {
    TempDir dir;
    ASSERT_TRUE(makeMeshes(dir, 0.5, "sphere.obj"));
    // One sample a pixel keeps each alpha at 0 or 1, so the curve can be compared without alpha
    // multiplication mixing in; edges get their own renders further down.
    writeText(dir / "scene.json", sphereScene(R"(, "samples": 1)"));
    const auto run = [&](std::vector<std::string> args) {
        const CommandResult r = runRender(args, dir);
        EXPECT_EQ(r.exitCode, 0) << r.err;
    };
    const std::string scene = dir / "scene.json";
    run({"-q", "render", scene, "-o", dir / "colour.exr"});
    // 16 bits keep the rounding of a PNG sample within the 1/65535 allowed below; 8 bits would be
    // far too coarse.
    run({"-q", "render", scene, "-o", dir / "colour.png", "--depth", "16"});
    run({"-q", "--colour", "linear", "render", scene, "-o", dir / "colour_linear.png", "--depth",
         "16"});
    run({"-q", "render", scene, "--pass", "normal", "-o", dir / "normal.exr"});
    run({"-q", "render", scene, "--pass", "normal", "-o", dir / "normal.png", "--depth", "16"});
    run({"-q", "bake", scene, "--object", "Sphere", "--size", "64", "-o", dir / "map.exr"});
    run({"-q", "bake", scene, "--object", "Sphere", "--size", "64", "-o", dir / "map.png",
         "--depth", "16"});

    // The lit colour: tagged sRGB, its samples the curve of the linear render's.
    const auto colourTags = colourChunks(dir / "colour.png");
    ASSERT_EQ(colourTags.count("sRGB"), 1u);
    // gAMA holds the gamma times 100000 as a big-endian number: 0xb18f is 45455, that is 1/2.2.
    EXPECT_EQ(colourTags.at("gAMA"), (std::vector<unsigned char>{0, 0, 0xb1, 0x8f}));
    EXPECT_EQ(colourTags.count("cHRM"), 1u);
    EXPECT_TRUE(colourChunks(dir / "colour_linear.png").empty()) << "--colour linear: untagged";
    const Picture linear = readPicture(dir / "colour.exr"),
                  curved = readPicture(dir / "colour.png"),
                  asBefore = readPicture(dir / "colour_linear.png");
    int mid = 0;
    for (size_t i = 0; i < linear.pixels.size(); ++i) {
        // The float file may go beyond 0..1 but a PNG cannot, so the expected value is clamped
        // before the curve is applied.
        const double v = std::clamp(static_cast<double>(linear.pixels[i]), 0.0, 1.0);
        // Samples are interleaved in fours, and the last of each four is alpha, which stays linear
        // even in the sRGB file.
        const bool alpha = i % 4 == 3;
        ASSERT_NEAR(curved.pixels[i], alpha ? v : srgb(v), 1.0 / 65535) << i;
        ASSERT_NEAR(asBefore.pixels[i], v, 1.0 / 65535) << i;
        // Counts samples where curve and line lie far apart. Black pixels satisfy both, so without
        // this count an unlit picture would pass.
        mid += !alpha && v > 0.2 && v < 0.6;
    }
    EXPECT_GT(mid, 100) << "mid-tones, where the curve lifts most";

    // At antialiased edges an OpenEXR of colour holds it multiplied by the
    // alpha, as OpenEXR keeps colour; PNG keeps it straight.
    run({"-q", "render", scene, "--samples", "16", "-o", dir / "edges.exr"});
    // Linear, so that the PNG's samples can be multiplied by alpha directly, without undoing the
    // curve first.
    run({"-q", "--colour", "linear", "render", scene, "--samples", "16", "-o", dir / "edges.png",
         "--depth", "16"});
    const Picture premultiplied = readPicture(dir / "edges.exr");
    const Picture straight = readStraight(dir / "edges.png");
    int edges = 0;
    for (size_t i = 0; i < premultiplied.pixels.size(); i += 4) {
        const float alpha = premultiplied.pixels[i + 3];
        ASSERT_NEAR(straight.pixels[i + 3], alpha, 1.0 / 65535);
        // Only partial coverage tells the two forms apart: at an alpha of 1 they are equal.
        if (!(alpha > 0.0f && alpha < 1.0f))
            continue;
        ++edges;
        // A straight 0.8 under an alpha of 0.25 must be 0.2 in the OpenEXR file.
        for (size_t c = 0; c < 3; ++c)
            ASSERT_NEAR(premultiplied.pixels[i + c], std::min(1.0f, straight.pixels[i + c]) * alpha,
                        2.0 / 65535)
                << i;
    }
    // Keeps the loop from passing merely because it skipped every pixel.
    EXPECT_GT(edges, 20);

    // Maps and data passes: tagged linear (a gamma of 1), never sRGB, their
    // samples the float files' own.
    for (const auto &[png, exr] : {std::pair<std::string, std::string>{"normal.png", "normal.exr"},
                                   {"map.png", "map.exr"}}) {
        const auto tags = colourChunks(dir / png);
        EXPECT_EQ(tags.count("sRGB"), 0u) << png;
        // Ends the test if the chunk is absent, since at() on the next line would throw.
        ASSERT_EQ(tags.count("gAMA"), 1u) << png;
        // 0x0186a0 is 100000, the gamma of 1 in gAMA's units.
        EXPECT_EQ(tags.at("gAMA"), (std::vector<unsigned char>{0, 0x01, 0x86, 0xa0})) << png;
        const Picture a = readPicture(dir / png), b = readPicture(dir / exr);
        // Both pictures are indexed by the same i below, so their sizes must agree first.
        ASSERT_EQ(a.pixels.size(), b.pixels.size()) << png;
        for (size_t i = 0; i < a.pixels.size(); ++i)
            ASSERT_NEAR(a.pixels[i], std::clamp(b.pixels[i], 0.0f, 1.0f), 1.0 / 65535)
                << png << " " << i;
    }
}

// Bakes the fluted cylinder with one and with 16 samples and compares them texel by texel, then
// projects it onto the plain cylinder with rays that are too short and checks the printed count
// against the mask.
TEST(CliImageQuality, SupersampledBakesKeepUnitNormalsAndCountMissesPerTexel) {
    TempDir dir;
    ASSERT_TRUE(makeMeshes(dir, 0.25, "cylinder.obj cylinder_fluted.obj"));
    writeText(dir / "bake.json", R"({
  "objects": [ { "name": "Low", "mesh": "cylinder.obj" }, { "name": "High", "mesh": "cylinder_fluted.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Low", "smoothingAngle": 89.5,
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ] },
                { "name": "Default", "object": "High", "smoothingAngle": 89.5,
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ] } ]
})");
    const int size = 96;
    const auto bake = [&](std::vector<std::string> extra, const std::string &out) {
        // Not quiet: the projection's notes tell its misses.
        std::vector<std::string> args = {
            "bake", dir / "bake.json", "--size", std::to_string(size), "--padding", "0",
            "-o",   dir / out};
        args.insert(args.end(), extra.begin(), extra.end());
        const CommandResult r = runRender(args, dir);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r;
    };
    // Without --samples the bake serves as the reference at each texel's centre.
    bake({"--object", "High"}, "one.exr");
    bake({"--object", "High", "--samples", "16"}, "many.exr");
    const Picture one = readPicture(dir / "one.exr"), many = readPicture(dir / "many.exr");
    ASSERT_EQ(many.width, size);
    double worst = 0.0;
    int moved = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // More samples may change a texel's normal but not whether the texel is covered.
            ASSERT_EQ(many.at(x, y)[3], one.at(x, y)[3]) << "the same texels, " << x << "," << y;
            // An uncovered texel has no normal to decode.
            if (many.at(x, y)[3] == 0.0f)
                continue;
            const hostsim::Vec3 n = decodeColour(many.at(x, y));
            ASSERT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-5)
                << x << "," << y;
            const double angle = angleBetween(n, decodeColour(one.at(x, y)));
            worst = std::max(worst, angle);
            moved += angle > 0.01;
        }
    // The two bounds work together: more than 96 of the 9216 texels must change, which shows that
    // the extra samples count, while the largest change stays limited.
    EXPECT_GT(moved, size) << "the flutes are finer than a texel here: the mean moves";
    EXPECT_LT(worst, 25.0) << "a texel's mean stays near its centre's normal";

    // Rays too short to reach the flutes everywhere: texels where some of
    // the rays miss are grey in the mask; the count is of texels all of
    // whose rays missed.
    const CommandResult r = bake({"--object", "Low", "--from", "High", "--distance", "0.005",
                                  "--samples", "9", "--misses", dir / "misses.png"},
                                 "short.exr");
    const Picture mask = readPicture(dir / "misses.png");
    ASSERT_EQ(mask.width, size);
    // Starting at -1 keeps a count that was never read from passing as zero misses.
    long white = 0, grey = 0, missed = -1, texels = -1;
    ASSERT_EQ(
        std::sscanf(r.err.c_str() + r.err.find("missed "), "missed %ld of %ld", &missed, &texels),
        2)
        << r.err;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float v = mask.at(x, y)[0];
            // Exact comparison works because a full-scale sample reads back as exactly 1.0. White
            // means that all nine rays missed; anything strictly between black and white means
            // that only some did.
            white += v == 1.0f;
            grey += v > 0.0f && v < 1.0f;
        }
    // The printed count must leave out the grey texels; the note reports those separately.
    EXPECT_EQ(white, missed) << r.err;
    EXPECT_GT(grey, 0) << r.err;
    EXPECT_NE(r.err.find("more missed with some"), std::string::npos) << r.err;
}
