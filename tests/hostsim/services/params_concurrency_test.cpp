// Render threads read parameters and evaluate textures at once, as the
// shading loop does: an image layer, a gradient driven by a plug-in's input
// and an animated value, all read from several threads.
#include <atomic>
#include <thread>
#include <vector>

#include "tests/hostsim/services/params_fixture.h"

using namespace hostsim;

namespace {

std::atomic<int> evaluations{0};

double inputValue(LWTxtrParamDesc *, int, LWMicropol *mp, gParamData data) {
    evaluations.fetch_add(1);
    return mp->oPos[0] * *static_cast<double *>(data);
}
gParamData inputTime(void *, LWTxtrParamDesc *, int, LWTime, LWFrame) {
    return new double(1.0);
}
void inputCleanup(LWTxtrParamDesc *, int, gParamData data) {
    delete static_cast<double *>(data);
}

TEST_F(ParamsTest, ParametersAndTexturesAreReadFromManyThreadsAtOnce) {
    LWTxtrContextID context = tx->contextCreate({&inputValue, &inputTime, &inputCleanup});
    tx->contextAddParam(context, {"Scale", 0, 1, 2, 4, -1, nullptr, nullptr});
    LWVParmID p = vp->create(LWVP_COLOR, LWVPDT_COLOR);
    vp->setup(p, "Tint", env->createGroup(nullptr, "G"), context, nullptr, "Plug", nullptr);
    setParamEnvelopeKeys(scene, p, 1, {{0, 0}, {1, 1}});
    addImageLayer(scene, p, makeImage(scene, "ramp", 2, 1, {0, 0, 0, 1, 1, 1, 1, 1}));
    TextureLayer *g = addGradientLayer(scene, p, "Scale");
    ASSERT_NE(g, nullptr);
    g->opacity = 0.5;
    tx->newtime(vp->getTex(p), 0.5, 15);

    constexpr int threads = 8, spots = 2000;
    std::vector<double> results(threads, 0.0);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&, i] {
            double sum = 0.0;
            for (int s = 0; s < spots; ++s) {
                LWMicropol mp;
                vp->initMP(&mp);
                mp.oPos[0] = 0.25; // planar u = 0.75: the white texel
                double out[3];
                vp->getVal(p, 0.5, &mp, out);
                sum += out[0] + out[1];
            }
            results[i] = sum;
        });
    for (auto &t : pool)
        t.join();
    // Image white under a half-opaque gradient at 0.25: 0.625 per component.
    for (double r : results)
        EXPECT_NEAR(r, spots * 2 * 0.625, 1e-6);
    EXPECT_EQ(evaluations.load(), threads * spots);
    vp->destroy(p);
    tx->contextDestroy(context);
}

} // namespace

// Threads that look the same handles up again and again, as render threads
// do, while the host's thread makes and destroys other records: every look-up
// of a live handle finds it, and a handle destroyed before the threads look
// again is not found.
TEST_F(ParamsTest, RememberedLookupsStayRightWhileOtherRecordsComeAndGo) {
    ParamWorld &world = *scene.params;
    VParam *stable = world.createVParam(LWVP_COLOR, LWVPDT_COLOR);
    VParam *gone = world.createVParam(LWVP_FLOAT, LWVPDT_NOTXTR);
    constexpr int threads = 6;
    std::atomic<int> ready{0}, checked{0}, wrong{0};
    std::atomic<bool> destroyed{false}, stop{false};
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&] {
            if (world.find<VParam>(gone) != gone) // remembered from here on
                wrong.fetch_add(1);
            ready.fetch_add(1);
            while (!destroyed.load())
                if (world.find<VParam>(stable) != stable)
                    wrong.fetch_add(1);
            if (world.find<VParam>(gone) != nullptr)
                wrong.fetch_add(1);
            checked.fetch_add(1);
            while (!stop.load())
                if (world.find<VParam>(stable) != stable)
                    wrong.fetch_add(1);
        });
    while (ready.load() < threads)
        std::this_thread::yield();
    world.destroyVParam(gone);
    destroyed.store(true);
    // Only then new records, which may take the destroyed one's address.
    while (checked.load() < threads)
        std::this_thread::yield();
    for (int i = 0; i < 200; ++i)
        world.destroyVParam(world.createVParam(LWVP_FLOAT, LWVPDT_NOTXTR));
    stop.store(true);
    for (auto &t : pool)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}
