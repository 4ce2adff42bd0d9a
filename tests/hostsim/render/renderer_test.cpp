// The renderer's shading loop with stand-in shaders: the render
// notifications around a render, the shader's colour and normal in the
// passes, the host's ray functions a shader receives, lighting and shadows,
// the input pass over a gradient input, and the same picture on any number
// of threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

#include "host/services.h"
#include "hostsim/render/camera.h"
#include "hostsim/render/pixel_samples.h"
#include "hostsim/render/render_state.h"
#include "hostsim/render/renderer.h"
#include "hostsim/scene/mesh_builders.h"

using namespace hostsim;

namespace {

// What the stand-in shaders saw; the callbacks are plain functions.
struct Calls {
    std::atomic<int> init{0}, newTime{0}, evaluate{0}, cleanup{0};
    std::atomic<int> castHits{0};
    std::string initError;
};
Calls *gCalls = nullptr;

ShaderCalls recordingShaders() {
    ShaderCalls s;
    s.init = [](Scene &, int) {
        ++gCalls->init;
        return gCalls->initError;
    };
    s.newTime = [](Scene &, LWFrame, LWTime) {
        ++gCalls->newTime;
        return std::string();
    };
    s.evaluate = [](const Surface &, LWShaderAccess &a) {
        ++gCalls->evaluate;
        // Paint the spot and tilt its normal, as a shader may.
        a.color[0] = 0.25, a.color[1] = 0.5, a.color[2] = 0.75;
        a.wNorm[0] = 0, a.wNorm[1] = 1, a.wNorm[2] = 0;
        // Look back along the ray: the camera is there, nothing else.
        const LWDVector back = {-a.wPos[0] + a.raySource[0], -a.wPos[1] + a.raySource[1],
                                -a.wPos[2] + a.raySource[2]};
        if (a.rayCast && a.rayCast(a.wPos, back) > 0)
            ++gCalls->castHits;
    };
    s.cleanup = [](Scene &) { ++gCalls->cleanup; };
    return s;
}

// A 4 x 4 wall in z = 0 facing the camera at z = -5, which looks along +z.
struct WallScene {
    Scene scene;
    WallScene() {
        Object &wall = scene.addObject("Wall");
        wall.mesh() = makeGrid(2, 2, 2.0);
        wall.motion.rotation = {180, 0, 0}; // turn its front (+z) towards the camera
        wall.motion.position = {2, -2, 0};
        scene.addSurface(kBuilderSurface, "Wall").color = {1, 1, 1};
        Camera &camera = scene.addCamera("Camera");
        camera.motion.position = {0, 0, -5};
        camera.fovYDegrees = 30.0;
    }
    const Camera &camera() { return *scene.cameras.front(); }
};

RenderSettings settings(Pass pass, int threads = 0) {
    RenderSettings s;
    s.width = 32;
    s.height = 32;
    s.pass = pass;
    s.threads = threads;
    s.shaders = recordingShaders();
    return s;
}

} // namespace

TEST(RenderRenderer, NotificationsWrapTheRenderAndPassesShowTheShadersWork) {
    Calls calls;
    gCalls = &calls;
    WallScene w;
    RenderImage surface = renderView(w.scene, w.camera(), settings(Pass::Surface));
    EXPECT_EQ(calls.init, 1);
    EXPECT_EQ(calls.newTime, 1);
    EXPECT_EQ(calls.cleanup, 1);
    EXPECT_EQ(calls.evaluate, 32 * 32); // the wall fills the view
    EXPECT_EQ(calls.castHits, 0);       // nothing between a spot and the camera
    const float *centre = surface.at(16, 16);
    EXPECT_FLOAT_EQ(centre[0], 0.25f);
    EXPECT_FLOAT_EQ(centre[2], 0.75f);
    EXPECT_EQ(centre[3], 1.0f);

    const RenderImage normal = renderView(w.scene, w.camera(), settings(Pass::Normal));
    EXPECT_NEAR(normal.at(3, 5)[0], 0.5f, 1e-6); // the shader's (0, 1, 0) as (n + 1) / 2
    EXPECT_NEAR(normal.at(3, 5)[1], 1.0f, 1e-6);
    EXPECT_NEAR(normal.at(3, 5)[2], 0.5f, 1e-6);
    gCalls = nullptr;
}

TEST(RenderRenderer, AFailedInitStopsTheRenderAndStillCleansUp) {
    Calls calls;
    calls.initError = "no licence";
    gCalls = &calls;
    WallScene w;
    try {
        renderView(w.scene, w.camera(), settings(Pass::Color));
        ADD_FAILURE() << "the render should fail";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("no licence"), std::string::npos);
    }
    EXPECT_EQ(calls.evaluate, 0);
    EXPECT_EQ(calls.cleanup, 1); // init was called, so cleanup is owed
    gCalls = nullptr;
}

TEST(RenderRenderer, LightingAndShadowsThroughTheHostsIlluminate) {
    WallScene w;
    w.scene.ambientIntensity = 0.0;
    // Shines along +x+z: onto the wall at 45 degrees from the left.
    Light &sun = w.scene.addLight("Sun", LWLIGHT_DISTANT);
    sun.motion.rotation = {45, 0, 0};
    RenderSettings s;
    s.width = s.height = 32;
    const RenderImage lit = renderView(w.scene, w.camera(), s);
    const float lambert = static_cast<float>(std::sqrt(0.5));
    EXPECT_NEAR(lit.at(4, 16)[0], lambert, 1e-3);
    EXPECT_NEAR(lit.at(28, 16)[0], lambert, 1e-3);

    // A blocker out of the camera's view, between the sun and the wall's
    // left part (world x below 0.5), puts that part in shadow.
    Object &blocker = w.scene.addObject("Blocker");
    blocker.mesh() = makeGrid(1, 2, 3.5);
    blocker.motion.position = {-5, -3.5, -2};
    const RenderImage shadowed = renderView(w.scene, w.camera(), s);
    EXPECT_EQ(shadowed.at(4, 16)[3], 1.0f);
    EXPECT_NEAR(shadowed.at(4, 16)[0], 0.0f, 1e-6);
    EXPECT_NEAR(shadowed.at(28, 16)[0], lambert, 1e-3);
    sun.shadows = false; // a light without shadows passes through
    const RenderImage unshadowed = renderView(w.scene, w.camera(), s);
    EXPECT_NEAR(unshadowed.at(4, 16)[0], lambert, 1e-3);
}

TEST(RenderRenderer, TheSamePictureOnOneThreadAndOnMany) {
    Calls calls;
    gCalls = &calls;
    WallScene w;
    w.scene.addLight("Sun", LWLIGHT_DISTANT);
    const RenderImage one = renderView(w.scene, w.camera(), settings(Pass::Color, 1));
    const RenderImage many = renderView(w.scene, w.camera(), settings(Pass::Color, 8));
    EXPECT_EQ(one.pixels, many.pixels);
    gCalls = nullptr;
}

namespace {

struct InputCalls {
    int time = 0, cleanup = 0;
    void *dataSeen = nullptr;
};
InputCalls *gInput = nullptr;
int gInputTag = 0;

GradientInput xCoordinateInput() {
    GradientInput in;
    in.number = 3;
    in.desc.name = "Height";
    in.desc.start = -2.0;
    in.desc.end = 2.0;
    in.funcs.paramTime = [](void *, LWTxtrParamDesc *, int nb, LWTime, LWFrame) -> gParamData {
        ++gInput->time;
        EXPECT_EQ(nb, 3);
        return &gInputTag;
    };
    in.funcs.paramEvaluate = [](LWTxtrParamDesc *, int, LWMicropol *mp, gParamData data) {
        EXPECT_EQ(data, &gInputTag);
        return mp->wPos[1]; // the spot's height
    };
    in.funcs.paramCleanup = [](LWTxtrParamDesc *, int, gParamData data) {
        ++gInput->cleanup;
        gInput->dataSeen = data;
    };
    return in;
}

} // namespace

TEST(RenderRenderer, InputPassShowsTheInputOverItsRangeWithoutShading) {
    Calls calls;
    gCalls = &calls;
    InputCalls input;
    gInput = &input;
    WallScene w;
    const GradientInput height = xCoordinateInput();
    RenderSettings s = settings(Pass::Input);
    s.input = &height;
    InputRange range;
    const RenderImage image = renderView(w.scene, w.camera(), s, &range);
    EXPECT_EQ(input.time, 1);
    EXPECT_EQ(input.cleanup, 1);
    EXPECT_EQ(input.dataSeen, &gInputTag);
    EXPECT_EQ(calls.evaluate, 0); // the input sees the spot as the host made it
    EXPECT_EQ(range.spots, 32 * 32);
    EXPECT_LT(range.minimum, -1.0);
    EXPECT_GT(range.maximum, 1.0);
    // Heights -2..2 as black..white: the middle row is mid grey, the top lighter.
    EXPECT_NEAR(image.at(10, 16)[0], 0.5f, 0.05f);
    EXPECT_GT(image.at(10, 1)[0], 0.75f);
    EXPECT_LT(image.at(10, 30)[0], 0.25f);

    LWTxtrParamDesc desc{};
    desc.start = 1.0;
    desc.end = 3.0;
    EXPECT_FLOAT_EQ(inputGrey(2.0, desc), 0.5f);
    EXPECT_FLOAT_EQ(inputGrey(-5.0, desc), 0.0f);
    EXPECT_FLOAT_EQ(inputGrey(9.0, desc), 1.0f);
    desc.end = 1.0; // an empty range shows black rather than dividing by zero
    EXPECT_FLOAT_EQ(inputGrey(1.0, desc), 0.0f);
    gInput = nullptr;
    gCalls = nullptr;
}

TEST(RenderHostFunctions, RayFunctionsWorkOnlyForTheCurrentRender) {
    WallScene w;
    Light &lamp = w.scene.addLight("Lamp", LWLIGHT_POINT);
    lamp.motion.position = {0, 0, -3};
    lamp.color = {1, 0.5, 0.25};
    lamp.intensity = 2.0;
    RayScene rays(w.scene);
    rays.update(0.0);
    LWShaderAccess access{};
    installRayFunctions(access);
    const LWDVector from = {0, 0, -2}, towardsWall = {0, 0, 3}, away = {0, 0, -1}, none = {0, 0, 0};
    LWDVector dir, colour;

    // Outside a render the functions find nothing.
    EXPECT_LT(access.rayCast(from, towardsWall), 0.0);
    EXPECT_EQ(access.illuminate(lamp.id(), from, dir, colour), 0);

    RenderState state{&rays, 0.0};
    {
        const CurrentRender current(&state);
        EXPECT_NEAR(access.rayCast(from, towardsWall), 2.0, 1e-5); // not scaled by the length
        EXPECT_LT(access.rayCast(from, away), 0.0);
        EXPECT_LT(access.rayCast(from, none), 0.0);

        const LWDVector onWall = {0, 0, 0};
        ASSERT_EQ(access.illuminate(lamp.id(), onWall, dir, colour), 1);
        EXPECT_NEAR(dir[2], 1.0, 1e-12); // from the lamp towards the spot
        EXPECT_DOUBLE_EQ(colour[0], 2.0);
        EXPECT_DOUBLE_EQ(colour[2], 0.5);
        // Behind the wall the lamp is blocked; an unknown light sheds nothing.
        const LWDVector behind = {0, 0, 1};
        EXPECT_EQ(access.illuminate(lamp.id(), behind, dir, colour), 0);
        EXPECT_EQ(colour[0], 0.0);
        EXPECT_EQ(access.illuminate(w.scene.cameras[0]->id(), onWall, dir, colour), 0);

        LWShaderAccess seen{};
        EXPECT_NEAR(access.rayShade(from, towardsWall, &seen), 2.0, 1e-5);
        EXPECT_NEAR(seen.wPos[2], 0.0, 1e-5);
        EXPECT_NEAR(seen.gNorm[2], -1.0, 1e-9); // shaded from the side the ray came from
        EXPECT_NE(seen.polygon, nullptr);
        EXPECT_LT(access.rayShade(from, away, &seen), 0.0);
    }
    EXPECT_EQ(currentRender(), nullptr);
}

namespace {

// The shader paints a slanted line on the wall: white on one side, black on
// the other, by the spot's own world position.
bool whiteSide(double x, double y) {
    return 0.7 * x + 0.3 * y > 0.05;
}

ShaderCalls slantedLineShader() {
    ShaderCalls s;
    s.evaluate = [](const Surface &, LWShaderAccess &a) {
        const float v = whiteSide(a.wPos[0], a.wPos[1]) ? 1.0f : 0.0f;
        a.color[0] = a.color[1] = a.color[2] = v;
    };
    return s;
}

} // namespace

// Each sample is shaded where its own ray meets the wall, so a pixel that
// the line crosses holds the share of the pattern's samples on the white
// side: the samples' places worked out again from the pattern and the lens.
TEST(RenderRenderer, AntialiasedPixelsAverageTheirSamplesAtTheirOwnPlaces) {
    WallScene w;
    RenderSettings s;
    s.width = s.height = 24;
    s.pass = Pass::Surface;
    s.shaders = slantedLineShader();
    s.samples = 12;
    const RenderImage image = renderView(w.scene, w.camera(), s);
    const PinholeCamera lens(w.camera(), 0.0, s.width, s.height);
    const PixelSamples pattern(s.samples);
    int crossed = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            int white = 0;
            for (int k = 0; k < pattern.count(); ++k) {
                const SampleOffset o = pattern.at(x, y, k);
                Vec3 origin, dir;
                lens.ray(x + o.x, y + o.y, origin, dir);
                const double t = -origin[2] / dir[2]; // the wall lies in z = 0
                white += whiteSide(origin[0] + t * dir[0], origin[1] + t * dir[1]);
            }
            crossed += white > 0 && white < pattern.count();
            ASSERT_NEAR(image.at(x, y)[0], static_cast<double>(white) / pattern.count(), 1e-6)
                << x << "," << y;
            ASSERT_EQ(image.at(x, y)[3], 1.0f);
        }
    EXPECT_GT(crossed, 20);
}

TEST(RenderRenderer, AnAntialiasedPictureIsTheSameOnOneThreadAndOnMany) {
    Calls calls;
    gCalls = &calls;
    WallScene w;
    w.scene.addLight("Sun", LWLIGHT_DISTANT);
    RenderSettings s = settings(Pass::Color, 1);
    s.shaders = slantedLineShader();
    s.samples = 9;
    const RenderImage one = renderView(w.scene, w.camera(), s);
    s.threads = 8;
    const RenderImage many = renderView(w.scene, w.camera(), s);
    EXPECT_EQ(one.pixels, many.pixels);
    gCalls = nullptr;
}
