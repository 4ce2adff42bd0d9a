// Tangent-space maps through the command line: `bake --space tangent`,
// `convert`, and image layers that read a tangent-space map. Checked by
// decoding the maps as the packages that use them do, written out here from
// the corner frames: normalize(x T + y B + z N) with T, N and the sign
// weighted across the texel's triangle and B = sign * (N x T).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "hostsim/io/obj_loader.h"
#include "hostsim/render/rest_tangent_frames.h"
#include "tests/e2e/projection_fixture.h"
#include "tests/support/uv_texels.h"

using namespace clitest;
using hostsim::Vec3;

namespace {

// A bare JSON member with neither a leading nor a trailing comma, so it has to be spliced in as
// the last member of a surface object, after text that ends in a comma.
const char *kCreate =
    R"("shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ])";

// The plain tube ("Low", baking) and the fluted one ("High") at one place,
// turned and moved: a map is in its object's own space.
std::string bakeScene() {
    // The leading comma continues an object straight after its mesh value. Both tubes take this
    // one string, so a change to the placement cannot move one without the other.
    const std::string placement = R"(, "position": [1, -2, 0.5], "rotation": [30, 20, 10])";
    return R"({
  "objects": [ { "name": "Low", "mesh": "cylinder.obj")" +
           placement + R"( },
               { "name": "High", "mesh": "cylinder_fluted.obj")" +
           placement + R"( } ],
  "surfaces": [ { "name": "Default", "object": "Low", "smoothingAngle": 89.5, )" +
           kCreate + R"( },
                { "name": "Default", "object": "High", "smoothingAngle": 89.5 } ]
})";
}

// With no angles everything stays zero, which would pass an upper bound on worst or mean; count is
// what tells that apart from a perfect match.
struct Figures {
    double mean = 0.0, p99 = 0.0, worst = 0.0;
    size_t count = 0;
};

// Takes the list by value because it sorts it; the caller's order is left as it was.
Figures figures(std::vector<double> angles) {
    Figures f;
    f.count = angles.size();
    // Going on with an empty list would divide by zero, wrap count - 1 round to a huge index and
    // call back() on nothing.
    if (angles.empty())
        return f;
    std::sort(angles.begin(), angles.end());
    f.mean = std::accumulate(angles.begin(), angles.end(), 0.0) / static_cast<double>(f.count);
    // The index is cut down to a whole number, with no blending between neighbours: 1000 angles
    // give 0.99 * 999 = 989.01, so element 989 of the sorted list. A single angle gives element 0.
    f.p99 = angles[static_cast<size_t>(0.99 * static_cast<double>(f.count - 1))];
    f.worst = angles.back();
    return f;
}

// The order of the arguments matters: x cross y is +z, and swapping them negates the result, which
// would turn the bitangent in decode over.
Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The plain tube's layout and rest frames, smoothed as the bake scene's
// surface smooths it.
struct TubeFrames {
    // The given size must be that of the maps decoded later, since the texels' x and y are used
    // directly as pixel positions in them. The mesh and its surface are set up before the frames
    // are asked for, because the frames depend on both.
    explicit TubeFrames(const std::string &obj, int size) {
        hostsim::Object &o = scene.addObject("Low");
        o.mesh() = hostsim::loadObjMesh(obj);
        // The scene file gives this angle in degrees, while the field here takes radians: 89.5
        // becomes about 1.562. The two must describe the same angle, or the normals here would be
        // smoothed differently from the bake's.
        scene.addSurface("Default", "Low").smoothingAngle = 89.5 * 3.14159265358979323846 / 180;
        frames = hostsim::restTangentFrames(scene, o);
        texels = hostsim::rasterizeUVLayout(o.mesh(), size);
    }

    // A tangent-space colour at a texel, decoded into object space.
    Vec3 decode(const hostsim::UVTexel &t, const float *rgb, bool greenDown = false) const {
        // The frames are stored per polygon corner in one flat list, and first gives where a
        // polygon's corners begin.
        const size_t first = frames->first[static_cast<size_t>(t.polygon)];
        // Polygons are split as a fan round their first corner, so triangle k uses corners 0, k +
        // 1 and k + 2. For a quad whose corners begin at 8, triangle 1 reads entries 8, 10 and 11.
        const size_t c[3] = {first, first + static_cast<size_t>(t.triangle) + 1,
                             first + static_cast<size_t>(t.triangle) + 2};
        // The weights stand in the same order as the corners in c; reordering one without the
        // other would blend the wrong frames.
        const double w[3] = {t.b0, t.b1, t.b2};
        Vec3 T{0, 0, 0}, N{0, 0, 0};
        double sign = 0;
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k) {
                T[k] += w[i] * frames->tangents[c[i]][k];
                N[k] += w[i] * frames->normals[c[i]][k];
            }
            sign += w[i] * frames->signs[c[i]];
        }
        // B is built from the blended N and T, not blended from bitangents at the corners. Neither
        // is normalized first, as a package would do it, so B's length follows theirs. Of the
        // blended sign only its being negative counts, not its size.
        Vec3 B = cross(N, T);
        if (sign < 0)
            B = {-B[0], -B[1], -B[2]};
        // Samples from 0 to 1 become components from -1 to 1, so 0.5 is zero. With greenDown, a
        // green of 0.25 gives +0.5 in place of -0.5.
        const double x = 2 * rgb[0] - 1, y = (2 * rgb[1] - 1) * (greenDown ? -1 : 1),
                     z = 2 * rgb[2] - 1;
        // The flat colour (0.5, 0.5, 1) has x = y = 0 and z = 1 and so returns N itself. The sum
        // is not brought to unit length: use its direction, as angleBetween's callers do, not its
        // components.
        return {x * T[0] + y * B[0] + z * N[0], x * T[1] + y * B[1] + z * N[1],
                x * T[2] + y * B[2] + z * N[2]};
    }

    hostsim::Scene scene;
    std::shared_ptr<const hostsim::TangentFrames> frames;
    std::vector<hostsim::UVTexel> texels;
};

// Googletest builds a new fixture for each test, so each has its own directory and meshes, and
// files written by one test are not there for another.
class TangentSpaceBake : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its meshes.
        ASSERT_TRUE(makeMeshes(dir, 0.5, "cylinder.obj cylinder_fluted.obj"));
        writeText(dir / "bake.json", bakeScene());
    }

    // bake --from High into Low's layout, without padding, with more options.
    Picture bake(const std::string &file, std::vector<std::string> more) {
        // The call's own options go after the fixed ones, so a test only names what differs from
        // the plain bake.
        std::vector<std::string> args = {"-q",     "bake",      dir / "bake.json",
                                         "--object", "Low",     "--from",
                                         "High",   "--size",    std::to_string(kSize),
                                         "--padding", "0",     "-o",
                                         dir / file};
        args.insert(args.end(), more.begin(), more.end());
        const CommandResult r = runRender(args, dir);
        // ASSERT macros can only be used in functions returning void, so a failed bake is recorded
        // here and the function still returns. Callers check the picture's width before they read
        // pixels.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return readPicture(dir / file);
    }

    // Shared by the bakes and by TubeFrames, so that a texel of the layout and a pixel of the map
    // are the same place.
    static constexpr int kSize = 256;
    TempDir dir;
};

} // namespace

// The map a package decodes through the frames is the object-space bake,
// also when each texel averages several samples first.
TEST_F(TangentSpaceBake, FlutedTubeOntoPlainTubeDecodesToTheObjectSpaceBake) {
    // Built once for both sample counts, since the frames and the layout depend on the mesh and
    // the size alone.
    const TubeFrames tube(dir / "cylinder.obj", kSize);
    for (const std::string samples : {"1", "4"}) {
        SCOPED_TRACE(samples + " samples");
        const std::vector<std::string> s = {"--samples", samples};
        const Picture object = bake("object.exr", s);
        // The options grow from bake to bake: samples, then tangent space, then green turned over.
        // Each map therefore differs from the one before by a single setting.
        std::vector<std::string> more = s;
        more.insert(more.end(), {"--space", "tangent"});
        const Picture tangent = bake("tangent.exr", more);
        more.insert(more.end(), {"--green", "-y"});
        const Picture directX = bake("directx.exr", more);
        ASSERT_EQ(object.width, kSize);
        ASSERT_EQ(tangent.width, kSize);
        ASSERT_EQ(directX.width, kSize);
        std::vector<double> angles;
        double greenGap = 0;
        for (const hostsim::UVTexel &t : tube.texels) {
            const float *o = object.at(t.x, t.y), *n = tangent.at(t.x, t.y),
                        *d = directX.at(t.x, t.y);
            // Stops at a texel the bake left empty, whose colour would decode to a direction that
            // means nothing.
            ASSERT_GT(n[3], 0.0f);
            angles.push_back(angleBetween(tube.decode(t, n), decodeColour(o)));
            // DirectX's map is OpenGL's with green turned over.
            greenGap =
                std::max({greenGap, std::fabs(double(d[0] - n[0])),
                          std::fabs(double(d[1] - (1 - n[1]))), std::fabs(double(d[2] - n[2]))});
        }
        const Figures f = figures(angles);
        std::printf("tangent-space bake (%s samples) decoded against the object-space bake, %zu "
                    "texels: mean %.5f, 99th percentile %.5f, worst %.5f degrees\n",
                    samples.c_str(), f.count, f.mean, f.p99, f.worst);
        // At least 58982 of the 65536 texels must have been compared, so the bound on the worst
        // angle cannot pass on a handful of them.
        EXPECT_GT(f.count, static_cast<size_t>(kSize * kSize * 9 / 10));
        EXPECT_LT(f.worst, 0.1);
        EXPECT_LT(greenGap, 1e-6);
    }
}

// The low tube's own normals are its frames' N: flat everywhere.
TEST_F(TangentSpaceBake, ADirectBakeOfTheLowMeshIsFlat) {
    // Without --from the low mesh is baked from its own surface, so no projection comes between
    // its normals and its frames. Run directly rather than through bake(), which fixes the size at
    // kSize.
    const CommandResult r = runRender({"-q", "bake", dir / "bake.json", "--object", "Low", "--size",
                                       "64", "--space", "tangent", "-o", dir / "flat.exr"},
                                      dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Picture p = readPicture(dir / "flat.exr");
    ASSERT_EQ(p.width, 64);
    double worst = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (p.at(x, y)[3] > 0)
                worst = std::max(worst, angleBetween(decodeColour(p.at(x, y)), {0, 0, 1}));
    EXPECT_LT(worst, 1e-4);
}

// Object -> tangent -> object on every covered texel: within the rounding
// of the file's samples; and a tangent-space bake converted to object space
// is the object-space bake.
TEST_F(TangentSpaceBake, ConvertsBothWaysThroughTheMeshsLayout) {
    // Kept in memory for the last comparison below; the two bakes after it matter only for the
    // files they leave, which the conversions read.
    const Picture object = bake("object.exr", {});
    ASSERT_EQ(object.width, kSize);
    bake("object16.png", {"--depth", "16"});
    bake("tangent.exr", {"--space", "tangent"});
    const std::string mesh = dir / "cylinder.obj";
    // Converts one file in the test's directory into another and reads the result back. Both
    // directions use the same mesh, since a map can only be turned back through the frames it was
    // encoded with.
    const auto convert = [&](const std::string &in, const std::string &to, const std::string &out,
                             std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"-q", "convert", dir / in, "--mesh", mesh, "--to", to,
                                         "--padding", "0", "-o", dir / out};
        args.insert(args.end(), more.begin(), more.end());
        const CommandResult r = runRender(args, dir, false);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return readPicture(dir / out);
    };
    // One journey: the map to start from, the files for the tangent-space and returned maps, the
    // extra options and the largest angle allowed, in degrees. A step of a 16-bit sample moves a
    // component by 2/65535, about 0.0017 degrees on a unit vector, hence the looser bound for that
    // trip.
    struct Trip {
        const char *name;
        std::string from, there, back;
        std::vector<std::string> green;
        double bound;
    } trips[] = {
        {"float", "object.exr", "t.exr", "o.exr", {}, 0.001},
        {"float, DirectX", "object.exr", "tdx.exr", "odx.exr", {"--green", "-y"}, 0.001},
        // a PNG written from a 16-bit map stays 16-bit without --depth
        {"16-bit", "object16.png", "t16.png", "o16.png", {}, 0.05},
    };
    const TubeFrames tube(mesh, kSize);
    for (const Trip &trip : trips) {
        SCOPED_TRACE(trip.name);
        // Read from the trip's own file rather than taken from object, so the 16-bit trip is
        // measured against samples that were already rounded to 16 bits.
        const Picture original = readPicture(dir / trip.from);
        // The green option goes to both conversions. Given to only one of them, it would leave the
        // component along B reversed in the returned map.
        convert(trip.from, "tangent", trip.there, trip.green);
        const Picture back = convert(trip.there, "object", trip.back, trip.green);
        ASSERT_EQ(back.width, kSize);
        std::vector<double> angles;
        for (const hostsim::UVTexel &t : tube.texels)
            angles.push_back(angleBetween(decodeColour(original.at(t.x, t.y)),
                                          decodeColour(back.at(t.x, t.y))));
        const Figures f = figures(angles);
        std::printf("round trip (%s), %zu texels: mean %.6f, worst %.6f degrees\n", trip.name,
                    f.count, f.mean, f.worst);
        EXPECT_LT(f.worst, trip.bound);
    }
    // Starts from the map that bake wrote in tangent space, not from one convert made, so it
    // checks that the two commands agree on the encoding.
    const Picture converted = convert("tangent.exr", "object", "from_tangent.exr");
    double worst = 0;
    for (const hostsim::UVTexel &t : tube.texels)
        worst = std::max(worst, angleBetween(decodeColour(object.at(t.x, t.y)),
                                             decodeColour(converted.at(t.x, t.y))));
    EXPECT_LT(worst, 0.1);
}

TEST_F(TangentSpaceBake, RefusesWhatItCannotDo) {
    const std::string mesh = dir / "cylinder.obj";
    // Faces that list only positions, with no vt entries, give a mesh without UVs for the last
    // case.
    writeText(dir / "wide.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // Arguments and a fragment of the error they must produce. The cases share one output name, so
    // a picture left behind by a refused command fails the test.
    const struct {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {{"bake", dir / "bake.json", "--object", "Low", "--green", "-y", "-o", dir / "a.png"},
         "--green belongs to --space tangent"},
        {{"bake", dir / "bake.json", "--object", "Low", "--space", "tangent", "--pass", "normal",
          "-o", dir / "a.png"},
         "surface pass"},
        {{"bake", dir / "bake.json", "--object", "Low", "--space", "tangent", "--map", "ao", "-o",
          dir / "a.png"},
         "belongs to normal maps"},
        // Padding from across a seam would copy texels encoded in the other
        // island's frame.
        {{"bake", dir / "bake.json", "--object", "Low", "--space", "tangent", "--padding-mode",
          "adjacent", "-o", dir / "a.png"},
         "--padding-mode edge"},
        {{"convert", dir / "missing.png", "--mesh", mesh, "--to", "tangent", "-o", dir / "a.png"},
         "missing.png"},
        {{"convert", dir / "bake.json", "--mesh", dir / "wide.obj", "--to", "tangent", "-o",
          dir / "a.png"},
         "no UVs"},
    };
    for (const auto &c : cases) {
        const CommandResult r = runRender(c.args, dir);
        EXPECT_NE(r.exitCode, 0) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "a.png"));
    }
}

namespace {

// examples/plain_bent_mapped.json without its floor (so that every pixel
// compared shows the map), its image and the rest of its layer given.
std::string bentScene(const std::string &map, const std::string &layerExtra) {
    // layerExtra is spliced in right after the layer's image value, so it must be empty or begin
    // with a comma. The map is named relative to the scene file, which the tests write into the
    // same directory.
    return R"({
  "camera": { "position": [-0.35, 4.91, -2.44], "rotation": [0, 55, 0], "fov": 38,
              "width": 640, "height": 360 },
  "ambient": { "color": [1, 1, 1], "intensity": 0.08 },
  "lights": [ { "name": "Key", "type": "distant", "rotation": [35, 30, 0] } ],
  "images": [ { "name": "map", "file": ")" +
           map + R"(" } ],
  "objects": [ { "name": "Tube", "mesh": "cylinder.obj",
                 "deformed": { "deformer": "bend", "angle": 90 } } ],
  "surfaces": [ { "name": "Default", "object": "Tube", "smoothingAngle": 89.5,
      "shaders": [ { "server": "Ondle_NormalMap", "mode": "Do normal mapping", "percentage": 100,
          "layers": [ { "type": "image", "image": "map")" +
           layerExtra + R"( } ] } ] } ]
})";
}

} // namespace

// The bent plain tube rendered with the fluted tube's map converted into
// tangent space shades as with the object-space map: the image layer turns
// the map back through the rest frames, and the plug-in carries it to the
// bent pose as it carries an object-space map. Saved and loaded again, the
// layer still reads tangent space.
TEST_F(TangentSpaceBake, ARenderWithTheConvertedMapMatchesTheObjectSpaceMap) {
    // The fluted tube stands alone here and is baked from its own surface, so its map can be put
    // on the plain tube without any projection between the two.
    writeText(dir / "fluted.json", R"({
  "objects": [ { "name": "Fluted", "mesh": "cylinder_fluted.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Fluted", "smoothingAngle": 89.5, )" +
                                       std::string(kCreate) + R"( } ]
})");
    for (const std::string depth : {"float", "16"}) {
        SCOPED_TRACE(depth);
        const std::string ext = depth == "float" ? ".exr" : ".png";
        CommandResult r = runRender({"-q", "bake", dir / "fluted.json", "--object", "Fluted",
                                     "--size", "512", "--depth", depth, "-o", dir / ("object" + ext)},
                                    dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The mesh given is the plain tube that wears the map in the render, not the fluted one it
        // was baked from. The image layer decodes through the rendered tube's frames, so the
        // encoding has to use those too.
        r = runRender({"-q", "convert", dir / ("object" + ext), "--mesh", dir / "cylinder.obj",
                       "--to", "tangent", "-o", dir / ("tangent" + ext)},
                      dir, false);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        writeText(dir / "object.json", bentScene("object" + ext, R"(, "projection": "uv")"));
        writeText(dir / "tangent.json", bentScene("tangent" + ext, R"(, "projection": "uv", "space": "tangent")"));
        // The normal pass writes directions as colours, so the two renders can be compared as
        // angles, free of lights and shading.
        r = runRender({"-q", "render", dir / "object.json", "--pass", "normal", "-o",
                       dir / "object_render.exr"},
                      dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Writes saved.json in the same run that renders the tangent-space scene, for the reload
        // further down.
        r = runRender({"-q", "--save", dir / "saved.json", "render", dir / "tangent.json", "--pass",
                       "normal", "-o", dir / "tangent_render.exr"},
                      dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Picture a = readPicture(dir / "object_render.exr");
        const Picture b = readPicture(dir / "tangent_render.exr");
        ASSERT_EQ(a.width, 640);
        ASSERT_EQ(b.width, 640);
        // Pixels the first render left transparent show no tube and are skipped.
        std::vector<double> angles;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (a.at(x, y)[3] > 0)
                    angles.push_back(
                        angleBetween(decodeColour(a.at(x, y)), decodeColour(b.at(x, y))));
        const Figures f = figures(angles);
        std::printf("bent tube, %s maps: tangent-space against object-space map, %zu pixels: "
                    "mean %.4f, 99th percentile %.4f, worst %.4f degrees\n",
                    depth.c_str(), f.count, f.mean, f.p99, f.worst);
        // The picture has 230400 pixels, so the tube must cover roughly a twelfth of it for the
        // mean to count. Only the mean is bounded; the 99th percentile and the worst angle are
        // just printed.
        EXPECT_GT(f.count, 20000u);
        EXPECT_LT(f.mean, 0.1);

        r = runRender({"-q", "render", dir / "saved.json", "--pass", "normal", "-o",
                       dir / "saved_render.exr"},
                      dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Compared sample for sample, with no tolerance. A layer that lost its space on saving
        // would read the tangent-space colours as object-space normals and give another picture.
        EXPECT_EQ(readPicture(dir / "saved_render.exr").pixels, b.pixels);
    }
}

TEST_F(TangentSpaceBake, TheSceneFormatRefusesATangentSpaceLayerItCannotRead) {
    // Text added to the image layer and a fragment of the error expected. The third case names no
    // projection and must still be refused for its green value.
    const struct {
        const char *layer;
        const char *says;
    } cases[] = {
        {R"(, "space": "world")", "must be \"object\" or \"tangent\""},
        {R"(, "projection": "planar", "space": "tangent")", "needs \"projection\": \"uv\""},
        {R"(, "space": "tangent", "green": "+z")", "must be \"+y\" or \"-y\""},
        {R"(, "green": "-y")", "belongs to a tangent-space map"},
    };
    writeText(dir / "map.png", "");
    for (const auto &c : cases) {
        writeText(dir / "scene.json", bentScene("map.png", c.layer));
        const CommandResult r = runRender({"-q", "render", dir / "scene.json", "-o", dir / "a.png"}, dir);
        EXPECT_NE(r.exitCode, 0) << c.layer;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}
