// Texture contexts driven as a host drives them: the plug-in's per-time
// data is asked for at newtime, handed to every evaluation and given back
// at cleanup, at the next newtime, and whenever the texture, the context or
// the scene goes away.
#include <string>
#include <vector>

#include "tests/hostsim/services/params_fixture.h"

using namespace hostsim;

namespace {

// A plug-in's three callbacks, recording what the host hands them. The data
// is a heap allocation so that a leak or a double release shows up.
struct FakeInputs {
    struct Data {
        double time;
        int paramNb;
    };
    struct TimeCall {
        void *userData;
        std::string name;
        LWItemID itemID;
        std::string itemName;
        int paramNb;
        double time;
        int frame;
    };
    static inline std::vector<TimeCall> times;
    static inline std::vector<Data *> evaluated;
    static inline std::vector<Data *> cleaned;
    static inline int live = 0;

    static double evaluate(LWTxtrParamDesc *, int paramNb, LWMicropol *mp, gParamData data) {
        auto *d = static_cast<Data *>(data);
        evaluated.push_back(d);
        return d->paramNb == paramNb ? mp->oPos[0] + d->time : -100.0;
    }
    static gParamData time(void *userData, LWTxtrParamDesc *param, int paramNb, LWTime t,
                           LWFrame frame) {
        times.push_back({userData, param->name, param->itemID,
                         param->itemName ? param->itemName : "", paramNb, t, frame});
        ++live;
        return new Data{t, paramNb};
    }
    static void cleanup(LWTxtrParamDesc *, int, gParamData data) {
        cleaned.push_back(static_cast<Data *>(data));
        --live;
        delete static_cast<Data *>(data);
    }
    static void reset() {
        times.clear();
        evaluated.clear();
        cleaned.clear();
        live = 0;
    }
};

class ContextTest : public ParamsTest {
protected:
    ContextTest() {
        FakeInputs::reset();
        context =
            tx->contextCreate({&FakeInputs::evaluate, &FakeInputs::time, &FakeInputs::cleanup});
        for (const char *name : {"First", "Second", "Third"}) {
            std::string transient = name; // the host must keep its own copy
            tx->contextAddParam(context,
                                {transient.c_str(), 0, 10, 2, 4, LWI_LIGHT, nullptr, nullptr});
        }
        light = scene.addLight("Key", 0).id();
    }
    double red(LWTextureID t, double x) {
        LWMicropol mp = spotAt(x, 0, 0);
        double rv[3] = {0, 0, 0};
        tx->evaluate(t, &mp, rv);
        return rv[0];
    }

    LWTxtrContextID context = nullptr;
    LWItemID light = nullptr;
    int userData = 0;
};

TEST_F(ContextTest, PerTimeDataRunsFromNewtimeToCleanup) {
    LWTextureID t = tx->create(LWVPDT_COLOR, "t", context, &userData);
    Texture &rec = *scene.params->find<Texture>(t);
    ASSERT_NE(
        addGradientLayer(scene, rec, "Second", {{0, {0, 0, 0, 1}}, {10, {1, 1, 1, 1}}}, light),
        nullptr);
    addConstantLayer(scene, rec, {0.5, 0.5, 0.5}, 0.0); // a layer without an input asks nothing

    EXPECT_EQ(red(t, 3.0), 0.0) << "before newtime the input gives nothing";
    EXPECT_TRUE(FakeInputs::evaluated.empty());

    tx->newtime(t, 2.0, 60);
    ASSERT_EQ(FakeInputs::times.size(), 1u);
    const auto &call = FakeInputs::times[0];
    EXPECT_EQ(call.userData, &userData);
    EXPECT_EQ(call.name, "Second");
    EXPECT_EQ(call.paramNb, 2) << "numbered from 1 in the order added";
    EXPECT_EQ(call.itemID, light) << "the user's pick in the host's copy";
    EXPECT_EQ(call.itemName, "Key");
    EXPECT_EQ(call.time, 2.0);
    EXPECT_EQ(call.frame, 60);

    // 3 + 2 on a gradient from 0 to 10.
    EXPECT_DOUBLE_EQ(red(t, 3.0), 0.5);
    ASSERT_EQ(FakeInputs::evaluated.size(), 1u);

    // The next newtime hands the old data back first.
    tx->newtime(t, 4.0, 120);
    ASSERT_EQ(FakeInputs::cleaned.size(), 1u);
    EXPECT_EQ(FakeInputs::live, 1);
    EXPECT_DOUBLE_EQ(red(t, 3.0), 0.7);

    tx->cleanup(t);
    EXPECT_EQ(FakeInputs::live, 0);
    const size_t evaluations = FakeInputs::evaluated.size();
    EXPECT_EQ(red(t, 3.0), 0.0) << "after cleanup the input gives nothing";
    EXPECT_EQ(FakeInputs::evaluated.size(), evaluations);
    tx->cleanup(t); // twice is harmless
    EXPECT_EQ(FakeInputs::cleaned.size(), 2u);

    // Destroying a texture between newtime and cleanup gives the data back too.
    tx->newtime(t, 5.0, 150);
    tx->destroy(t);
    EXPECT_EQ(FakeInputs::live, 0);
}

TEST_F(ContextTest, ParameterTexturesOfferTheContextAfterTheHostsInputs) {
    LWVParmID p = vp->create(LWVP_PERCENT, LWVPDT_COLOR);
    vp->setup(p, "normal_map", nullptr, context, nullptr, "Plug", nullptr);
    Texture *t = paramTexture(scene, p);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(gradientInputIndex(*t, "First"), kHostGradientInputCount);
    EXPECT_EQ(gradientInputIndex(*t, "Third"), kHostGradientInputCount + 2);

    LWTLayerID layer = tx->layerAdd(vp->getTex(p), TLT_GRAD);
    int input = kHostGradientInputCount + 2;
    EXPECT_EQ(tx->setParam(layer, TXTAG_INPUT, &input), 1);
    input = kHostGradientInputCount + 3;
    EXPECT_EQ(tx->setParam(layer, TXTAG_INPUT, &input), 0) << "only three were added";

    tx->newtime(vp->getTex(p), 0.5, 15);
    ASSERT_EQ(FakeInputs::times.size(), 1u);
    EXPECT_EQ(FakeInputs::times[0].paramNb, 3);
    EXPECT_EQ(FakeInputs::times[0].itemID, nullptr);
    EXPECT_EQ(FakeInputs::times[0].itemName, "");

    // At a spot the parameter's value comes through the plug-in's input.
    LWMicropol mp = spotAt(4.5, 0, 0);
    double out[3];
    vp->getVal(p, 0.0, &mp, out);
    EXPECT_DOUBLE_EQ(out[0], 0.5);
    vp->destroy(p);
    EXPECT_EQ(FakeInputs::live, 0) << "the parameter's texture went with it";
}

TEST_F(ContextTest, DestroyingTheContextOrTheSceneGivesEverythingBack) {
    LWTextureID t = tx->create(LWVPDT_COLOR, "t", context, nullptr);
    addGradientLayer(scene, *scene.params->find<Texture>(t), "First");
    tx->newtime(t, 1.0, 30);
    ASSERT_EQ(FakeInputs::live, 1);

    // The plug-in unloading takes its callbacks away.
    tx->contextDestroy(context);
    EXPECT_EQ(FakeInputs::live, 0);
    const size_t calls = FakeInputs::times.size() + FakeInputs::evaluated.size();
    tx->newtime(t, 2.0, 60);
    EXPECT_EQ(red(t, 1.0), 0.0);
    tx->cleanup(t);
    EXPECT_EQ(FakeInputs::times.size() + FakeInputs::evaluated.size(), calls)
        << "nothing is called through a destroyed context";
    tx->contextAddParam(context, {"Late", 0, 1, 2, 4, -1, nullptr, nullptr}); // ignored

    // A scene that goes away with data outstanding hands it back.
    LWTxtrContextID again =
        tx->contextCreate({&FakeInputs::evaluate, &FakeInputs::time, &FakeInputs::cleanup});
    tx->contextAddParam(again, {"Only", 0, 1, 2, 4, -1, nullptr, nullptr});
    LWTextureID u = tx->create(LWVPDT_COLOR, "u", again, nullptr);
    addGradientLayer(scene, *scene.params->find<Texture>(u), "Only");
    tx->newtime(u, 1.0, 30);
    ASSERT_EQ(FakeInputs::live, 1);
    host.setScene(std::make_unique<Scene>());
    EXPECT_EQ(FakeInputs::live, 0);
}

} // namespace
