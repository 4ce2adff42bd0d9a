// Texture layers of the stand-in host evaluated at a spot: compositing,
// image sampling with its projections and wraps, gradients, animated layer
// channels and the layer parameter tags.
#include <cmath>
#include <string>
#include <vector>

#include "tests/hostsim/services/params_fixture.h"

using namespace hostsim;

namespace {

class TexturesTest : public ParamsTest {
protected:
    LWTextureID newTexture(int type = LWVPDT_COLOR) {
        return tx->create(type, "t", nullptr, nullptr);
    }
    Texture &rec(LWTextureID t) { return *scene.params->find<Texture>(t); }
    std::array<double, 4> eval(LWTextureID t, const LWMicropol &mp) {
        double rv[3] = {-1, -1, -1};
        LWMicropol copy = mp;
        const double a = tx->evaluate(t, &copy, rv);
        return {rv[0], rv[1], rv[2], a};
    }
    // A 2x2 image: top row red, green; bottom row blue, white.
    Image *quad() {
        return makeImage(scene, "quad", 2, 2, {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1});
    }
};

TEST_F(TexturesTest, LayersCompositeUpwardsByTheirBlendMode) {
    const struct {
        int blend;
        std::array<double, 3> expected;
    } cases[] = {
        {kBlendNormal, {0.35, 0.45, 0.75}},
        {kBlendMultiply, {0.3, 0.35, 0.5}},
        {kBlendAdditive, {0.6, 0.7, 1.0}},
    };
    for (const auto &c : cases) {
        LWTextureID t = newTexture();
        addConstantLayer(scene, rec(t), {0.5, 0.5, 0.5});
        LWTLayerID top = tx->layerAdd(t, TLT_PROC);
        double colour[3] = {0.2, 0.4, 1.0}, opacity = 0.5;
        ASSERT_EQ(tx->setParam(top, TXTAG_COLOR, colour), 1);
        ASSERT_EQ(tx->setParam(top, TXTAG_OPAC, &opacity), 1);
        ASSERT_EQ(tx->setParam(top, TXTAG_BLEND, const_cast<int *>(&c.blend)), 1);
        const auto got = eval(t, spotAt(0, 0, 0));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], c.expected[k], 1e-12) << "blend " << c.blend << " channel " << k;
        EXPECT_DOUBLE_EQ(got[3], 1.0) << "an opaque bottom layer covers the spot";
        tx->destroy(t);
    }
    // A scalar texture gives the luminance of its colours, as its value.
    LWTextureID s = newTexture(LWVPDT_SCALAR);
    addConstantLayer(scene, rec(s), {1.0, 0.0, 0.0}, 0.5);
    const auto got = eval(s, spotAt(0, 0, 0));
    EXPECT_NEAR(got[0], 0.5 * 0.2126, 1e-12);
    EXPECT_EQ(got[1], got[0]);
    EXPECT_NEAR(got[3], got[0], 1e-12) << "a scalar texture answers with its value";
}

TEST_F(TexturesTest, PlanarImageSamplesBilinearlyAndWraps) {
    Image *img = quad();
    // Planar z, unit size at the origin: x, y in [-0.5, 0.5] cover the image.
    const struct {
        double x, y;
        int wrap;
        std::array<double, 4> expected;
    } cases[] = {
        {-0.25, 0.25, 1, {1, 0, 0, 1}},    // top-left texel centre
        {0.25, -0.25, 1, {1, 1, 1, 1}},    // bottom-right
        {0.0, 0.25, 1, {0.5, 0.5, 0, 1}},  // between red and green
        {0.0, 0.0, 1, {0.5, 0.5, 0.5, 1}}, // the middle of all four
        {0.75, 0.25, 1, {1, 0, 0, 1}},     // repeat: one image further right
        {0.75, 0.25, 2, {0, 1, 0, 1}},     // mirror
        {0.75, 0.25, 3, {0, 1, 0, 1}},     // edge
        {0.75, 0.25, 0, {0, 0, 0, 0}},     // reset: nothing outside
        {-0.5, 0.25, 1, {0.5, 0.5, 0, 1}}, // the left edge blends with the wrapped right
        {-0.5, 0.25, 3, {1, 0, 0, 1}},     // ... or holds the edge texel
    };
    for (const auto &c : cases) {
        LWTextureID t = newTexture();
        ImageLayerOptions o;
        o.wrapW = o.wrapH = c.wrap;
        addImageLayer(scene, rec(t), img, o);
        const auto got = eval(t, spotAt(c.x, c.y, 0.3));
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], c.expected[k], 1e-6)
                << "(" << c.x << ", " << c.y << ") wrap " << c.wrap << " channel " << k;
        tx->destroy(t);
    }
    // Axis x maps (z, y); position and size move and scale the image.
    LWTextureID t = newTexture();
    ImageLayerOptions o;
    o.axis = 0;
    o.position = {0, 10, 0};
    o.size = {1, 2, 2};
    addImageLayer(scene, rec(t), img, o);
    EXPECT_NEAR(eval(t, spotAt(99, 9.5, 0.5))[2], 1.0, 1e-6) << "bottom right is white";
    EXPECT_NEAR(eval(t, spotAt(99, 9.5, 0.5))[0], 1.0, 1e-6);
    EXPECT_NEAR(eval(t, spotAt(99, 9.5, -0.5))[2], 1.0, 1e-6) << "bottom left is blue";
    EXPECT_NEAR(eval(t, spotAt(99, 9.5, -0.5))[0], 0.0, 1e-6);
}

TEST_F(TexturesTest, UVImageFollowsThePolygonUnderTheSpot) {
    Object &obj = scene.addObject("Sheet");
    Mesh &mesh = obj.mesh();
    mesh.basePositions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // UVs turned a quarter from the positions, to tell UV from planar mapping.
    mesh.polygons.resize(2);
    mesh.polygons[0].vertices = {0, 1, 2, 3};
    mesh.polygons[0].uvs = {{{0, 0}}, {{0, 1}}, {{1, 1}}, {{1, 0}}};
    mesh.polygons[1].vertices = {0, 1, 2};
    mesh.vertexMaps.push_back({LWID_('T', 'X', 'U', 'V'), "other", 2, {{0, {0, 0}}}});
    mesh.vertexMaps.push_back(
        {LWID_('T', 'X', 'U', 'V'), "map", 2, {{0, {0.75f, 0.25f}}, {1, {0.75f, 0.25f}}}});

    LWTextureID t = newTexture();
    addImageLayer(scene, rec(t), quad(), uvImageLayer());
    LWMicropol mp = spotAt(0.9, 0.1, 0); // planar would say green's neighbour
    mp.objID = obj.id();
    mp.polygon = polygonHandle(0);
    // Weights 1/4, 1/2, 1/4 on uvs (0, 0), (0, 1), (1, 1) give (0.25, 0.75):
    // the centre of the top-left texel, red.
    mp.verts[0] = pointHandle(0);
    mp.verts[1] = pointHandle(1);
    mp.verts[2] = pointHandle(2);
    mp.weights[0] = 0.25f;
    mp.weights[1] = 0.5f;
    mp.weights[2] = 0.25f;
    auto got = eval(t, mp);
    EXPECT_NEAR(got[0], 1.0, 1e-6);
    EXPECT_NEAR(got[2], 0.0, 1e-6);

    // Without polygon UVs the named TXUV map gives them: (0.75, 0.25) is white;
    // the point that the map lacks does not count.
    const char *mapName = "map";
    ASSERT_EQ(tx->setParam(tx->firstLayer(t), TXTAG_VMAP, &mapName), 1);
    mp.polygon = polygonHandle(1);
    got = eval(t, mp);
    EXPECT_NEAR(got[1], 1.0, 1e-6);
    EXPECT_NEAR(got[2], 1.0, 1e-6);

    // A spot without a usable polygon gives nothing.
    for (LWPolID bad : {static_cast<LWPolID>(nullptr), polygonHandle(7)}) {
        mp.polygon = bad;
        EXPECT_EQ(eval(t, mp)[3], 0.0);
    }
    mp.polygon = polygonHandle(0);
    mp.objID = reinterpret_cast<LWItemID>(&scene);
    EXPECT_EQ(eval(t, mp)[3], 0.0);
}

TEST_F(TexturesTest, GradientsOfHostInputsAndAnimatedChannels) {
    LWTextureID t = newTexture();
    addConstantLayer(scene, rec(t), {0.5, 0.5, 0.5});
    // X Coordinate through two keys; "Previous Layer" reads what lies below.
    TextureLayer *byX =
        addGradientLayer(scene, rec(t), "X Coordinate", {{2.0, {1, 1, 1, 1}}, {0.0, {0, 0, 0, 1}}});
    ASSERT_NE(byX, nullptr);
    EXPECT_EQ(byX->keys.front().value, 0.0) << "keys are kept in value order";
    EXPECT_NEAR(eval(t, spotAt(0.5, 0, 0))[0], 0.25, 1e-12);
    EXPECT_NEAR(eval(t, spotAt(-3, 0, 0))[0], 0.0, 1e-12);
    EXPECT_NEAR(eval(t, spotAt(30, 0, 0))[0], 1.0, 1e-12);
    TextureLayer *prev =
        addGradientLayer(scene, rec(t), "Previous Layer", {{0, {0, 0, 1, 1}}, {1, {1, 0, 0, 1}}});
    ASSERT_NE(prev, nullptr);
    EXPECT_NEAR(eval(t, spotAt(0.5, 0, 0))[0], 0.25, 1e-12);
    EXPECT_NEAR(eval(t, spotAt(0.5, 0, 0))[2], 0.75, 1e-12);
    EXPECT_EQ(addGradientLayer(scene, rec(t), "No Such Input"), nullptr);

    // The top layer's opacity animated from 0 to 1: at time 0.25 a quarter shows.
    setLayerChannelKeys(scene, *prev, "Opacity", {{0.0, 0.0}, {1.0, 1.0}});
    tx->newtime(t, 0.25, 7);
    EXPECT_NEAR(eval(t, spotAt(0.5, 0, 0))[0], 0.25, 1e-12);
    EXPECT_NEAR(eval(t, spotAt(0.5, 0, 0))[2], 0.375, 1e-12);
    EXPECT_EQ(setLayerChannelKeys(scene, *prev, "Nope", {}), nullptr);
}

TEST_F(TexturesTest, LayerTagsBelongToTheirLayerKinds) {
    LWTextureID t = newTexture();
    LWTLayerID proc = tx->layerAdd(t, TLT_PROC);
    LWTLayerID image = tx->layerAdd(t, TLT_IMAGE);
    LWTLayerID grad = tx->layerAdd(t, TLT_GRAD);
    EXPECT_EQ(tx->layerAdd(t, 9), nullptr);
    EXPECT_EQ(tx->texture(grad), t);
    LWImageID img = reinterpret_cast<LWImageID>(solid("px", 1, 1, 1));
    int i = 0;
    double d3[3] = {1, 2, 3};
    const struct {
        LWTLayerID layer;
        int tag;
        int value; // for int tags
        int accepted;
    } cases[] = {
        {image, TXTAG_PROJ, kProjectionUV, 1},
        {image, TXTAG_PROJ, 2, 0},
        {proc, TXTAG_PROJ, kProjectionUV, 0},
        {image, TXTAG_AXIS, 1, 1},
        {image, TXTAG_AXIS, 3, 0},
        {image, TXTAG_WWRP, 3, 1},
        {image, TXTAG_HWRP, -1, 0},
        {grad, TXTAG_BLEND, kBlendAdditive, 1},
        {grad, TXTAG_BLEND, 5, 0},
        {grad, TXTAG_INPUT, 3, 1},
        {grad, TXTAG_INPUT, kHostGradientInputCount, 0}, // no context: host inputs only
        {image, TXTAG_INPUT, 0, 0},
    };
    for (const auto &c : cases) {
        i = c.value;
        EXPECT_EQ(tx->setParam(c.layer, c.tag, &i), c.accepted) << "tag " << c.tag << " = " << i;
        int back = -7;
        if (c.accepted) {
            EXPECT_EQ(tx->getParam(c.layer, c.tag, &back), 1);
            EXPECT_EQ(back, c.value);
        }
    }
    EXPECT_EQ(tx->setParam(image, TXTAG_IMAGE, &img), 1);
    LWImageID back = nullptr;
    EXPECT_EQ(tx->getParam(image, TXTAG_IMAGE, &back), 1);
    EXPECT_EQ(back, img);
    EXPECT_EQ(tx->getParam(proc, TXTAG_IMAGE, &back), 0) << "only image layers show an image";
    LWImageID bogus = reinterpret_cast<LWImageID>(&scene);
    EXPECT_EQ(tx->setParam(image, TXTAG_IMAGE, &bogus), 0);
    LWImageID none = nullptr;
    EXPECT_EQ(tx->setParam(image, TXTAG_IMAGE, &none), 1);
    EXPECT_EQ(tx->getParam(image, TXTAG_IMAGE, &back), 1);
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(tx->setParam(proc, TXTAG_COLOR, d3), 1);
    EXPECT_EQ(tx->setParam(image, TXTAG_COLOR, d3), 0);
    EXPECT_EQ(tx->setParam(grad, TXTAG_SIZE, d3), 1);
    EXPECT_EQ(tx->setParam(grad, TXTAG_SIZE, nullptr), 0);
    EXPECT_EQ(tx->setParam(grad, 99, d3), 0);
    double notANumber[3] = {0, std::nan(""), 0};
    EXPECT_EQ(tx->setParam(grad, TXTAG_POSI, notANumber), 0);
    EXPECT_EQ(tx->setParam(grad, TXTAG_OPAC, &notANumber[1]), 0);
}

TEST_F(TexturesTest, LayerGroupsFollowTheTexturesGroup) {
    LWTextureID t = newTexture();
    LWTLayerID a = tx->layerAdd(t, TLT_PROC);
    LWTLayerID b = tx->layerAdd(t, TLT_IMAGE);
    LWChanGroupID ga = tx->layerEnvGroup(a);
    ASSERT_NE(ga, nullptr);
    EXPECT_NE(tx->layerEnvGroup(b), ga);
    std::vector<std::string> channels;
    for (LWChannelID c = chan->nextChannel(ga, nullptr); c; c = chan->nextChannel(ga, c)) {
        channels.push_back(chan->channelName(c));
        EXPECT_EQ(chan->channelEnvelope(c), nullptr);
    }
    EXPECT_EQ(channels.size(), static_cast<size_t>(kLayerChannelCount));
    EXPECT_EQ(channels.back(), "Opacity");

    LWChanGroupID owner = env->createGroup(nullptr, "Owner");
    tx->setEnvGroup(t, owner);
    EXPECT_EQ(chan->groupParent(ga), owner);
    EXPECT_EQ(chan->nextGroup(owner, chan->nextGroup(owner, nullptr)), tx->layerEnvGroup(b));
    EXPECT_EQ(chan->nextGroup(nullptr, nullptr), owner) << "layer groups left the top level";

    // Destroying the texture takes its layers' groups along.
    tx->destroy(t);
    EXPECT_EQ(chan->nextGroup(owner, nullptr), nullptr);
    EXPECT_EQ(tx->layerEnvGroup(a), nullptr);
}

} // namespace
