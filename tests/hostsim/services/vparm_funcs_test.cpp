// Variant parameters of the stand-in host: values, envelopes, textures laid
// over the value at a spot, copies, events and stale handles.
#include <cstring>
#include <string>
#include <vector>

#include "tests/hostsim/services/params_fixture.h"

using namespace hostsim;

namespace {

// Stands in for a plug-in's parameter callback. The log's own address goes to setup as user data,
// so the static func finds its way back to the instance. The log must therefore stay alive as long
// as a parameter can still call it.
struct EventLog {
    struct Call {
        LWVParmID vparam;
        void *userData;
        int code;
        void *data;
    };
    std::vector<Call> calls;
    // Low and high bounds, paired axis by axis. A layer fitted to x from -1 to 3 gets centre 1 and
    // size 4; z from -4 to 4 gives centre 0 and size 8.
    double box[6] = {-1, 3, 0, 2, -4, 4}; // what an LWVPEC_SIZE answer fills in

    static int func(LWVParmID vparam, void *userData, int code, void *data) {
        auto *self = static_cast<EventLog *>(userData);
        self->calls.push_back({vparam, userData, code, data});
        // The size request is the one event whose data is written to, so it must point at room for
        // six doubles. Other codes are just recorded.
        if (code == LWVPEC_SIZE)
            for (int i = 0; i < 6; ++i)
                static_cast<double *>(data)[i] = self->box[i];
        return 1;
    }
};

TEST_F(ParamsTest, ValueFollowsEnvelopesAtTimeAndWritesOnlyItsComponents) {
    LWVParmID percent = vp->create(LWVP_PERCENT, LWVPDT_COLOR);
    LWVParmID colour = vp->create(LWVP_COLOR, LWVPDT_COLOR);
    double v[3] = {0.25, 0.5, 0.75};
    // setVal returns how many components it took: one for a percent, three for a colour, though
    // both calls pass three doubles.
    EXPECT_EQ(vp->setVal(percent, v), 1);
    EXPECT_EQ(vp->setVal(colour, v), 3);

    // The nines are markers: a component that getVal leaves alone still reads 9 afterwards.
    double out[3] = {9, 9, 9};
    EXPECT_DOUBLE_EQ(vp->getVal(percent, 0.0, nullptr, out), 0.25);
    EXPECT_EQ(out[1], 9.0) << "a one-component value writes one double";
    EXPECT_DOUBLE_EQ(vp->getVal(colour, 0.0, nullptr, out), 0.25);
    EXPECT_DOUBLE_EQ(out[2], 0.75);

    // Setting keys also switches the envelope flag on. Between the keys the value runs straight,
    // so time 1.5 gives 2 + 0.5 * (6 - 2) / 2 = 3; before the first key and after the last one the
    // end value holds.
    setParamEnvelopeKeys(scene, percent, 0, {{1.0, 2.0}, {3.0, 6.0}});
    EXPECT_EQ(vp->getState(percent), LWVPSF_ENV);
    const struct {
        double time, value;
    } cases[] = {{-5.0, 2.0}, {1.0, 2.0}, {1.5, 3.0}, {2.0, 4.0}, {3.0, 6.0}, {10.0, 6.0}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(vp->getVal(percent, c.time, nullptr, out), c.value) << c.time;

    // Envelopes switched off in the state leave the plain value.
    vp->setState(percent, 0);
    // 0.25 is what setVal stored earlier, so the plain value survives underneath the envelope.
    EXPECT_DOUBLE_EQ(vp->getVal(percent, 1.5, nullptr, out), 0.25);
    vp->destroy(percent);
    vp->destroy(colour);
}

TEST_F(ParamsTest, TextureIsLaidOverTheValueOnlyAtASpotAndWhileSwitchedOn) {
    LWVParmID p = vp->create(LWVP_COLOR, LWVPDT_COLOR);
    double v[3] = {0.2, 0.4, 0.6};
    vp->setVal(p, v);
    ASSERT_NE(addConstantLayer(scene, p, {1.0, 0.0, 1.0}, 0.5), nullptr);
    EXPECT_EQ(vp->getState(p), LWVPSF_TEX);
    ASSERT_NE(vp->getTex(p), nullptr);

    LWMicropol mp = spotAt(0, 0, 0);
    double out[3];
    vp->getVal(p, 0.0, &mp, out);
    // At opacity 0.5 each component moves halfway from the value to the layer: 0.2 towards 1.0
    // gives 0.6, 0.4 towards 0.0 gives 0.2, 0.6 towards 1.0 gives 0.8.
    EXPECT_DOUBLE_EQ(out[0], 0.6);
    EXPECT_DOUBLE_EQ(out[1], 0.2);
    EXPECT_DOUBLE_EQ(out[2], 0.8);

    vp->getVal(p, 0.0, nullptr, out);
    EXPECT_DOUBLE_EQ(out[0], 0.2) << "without a spot the texture has no say";

    vp->setState(p, 0);
    vp->getVal(p, 0.0, &mp, out);
    EXPECT_DOUBLE_EQ(out[0], 0.2) << "a texture switched off is not evaluated";
    EXPECT_NE(vp->getTex(p), nullptr) << "switching off keeps the texture";
    vp->destroy(p);
}

TEST_F(ParamsTest, CopyIsDeepAndOutlivesItsSource) {
    LWVParmID from = vp->create(LWVP_PERCENT, LWVPDT_COLOR);
    LWVParmID to = vp->create(LWVP_PERCENT, LWVPDT_COLOR);
    double v[3] = {0.3, 0, 0};
    vp->setVal(from, v);
    // The pointer is kept so that the source's envelope can be edited once the copy exists.
    Envelope *e = setParamEnvelopeKeys(scene, from, 0, {{0.0, 1.0}, {1.0, 3.0}});
    addConstantLayer(scene, from, {0.5, 0.5, 0.5});
    EXPECT_EQ(vp->copy(to, from), nullptr);

    LWEnvelopeID envFrom[3], envTo[3];
    vp->getEnv(from, envFrom);
    vp->getEnv(to, envTo);
    ASSERT_NE(envTo[0], nullptr);
    // Equal handles would mean that both parameters share one envelope, and the later edit of the
    // source would show in the copy.
    EXPECT_NE(envTo[0], envFrom[0]);
    EXPECT_NE(vp->getTex(to), vp->getTex(from));
    EXPECT_EQ(vp->getState(to), LWVPSF_ENV | LWVPSF_TEX);

    // Changing or destroying the source leaves the copy as it was.
    e->addKey(0.5, 100.0);
    vp->destroy(from);
    double out[3];
    // Halfway between the copied keys 1 and 3 lies 2; a shared envelope would return the 100 just
    // added at that time.
    EXPECT_DOUBLE_EQ(vp->getVal(to, 0.5, nullptr, out), 2.0);
    LWMicropol mp = spotAt(0, 0, 0);
    vp->getVal(to, 0.5, &mp, out);
    // With a spot the copied constant layer covers the envelope's 2.0 completely, so its own 0.5
    // comes out.
    EXPECT_DOUBLE_EQ(out[0], 0.5);
    ASSERT_NE(tx->firstLayer(vp->getTex(to)), nullptr);
    EXPECT_EQ(tx->nextLayer(vp->getTex(to), tx->firstLayer(vp->getTex(to))), nullptr);
    vp->destroy(to);
}

TEST_F(ParamsTest, StaleAndForeignHandlesAreIgnored) {
    LWVParmID p = vp->create(LWVP_PERCENT, LWVPDT_COLOR);
    addConstantLayer(scene, p, {1, 1, 1});
    // Texture and layer handles are fetched while the parameter lives, because getTex gives null
    // once it is destroyed.
    LWTextureID t = vp->getTex(p);
    LWTLayerID layer = tx->firstLayer(t);
    vp->destroy(p);

    // The parameter took its own texture and layers with it.
    double out[3] = {7, 7, 7};
    LWMicropol mp = spotAt(0, 0, 0);
    // A stale handle yields 0 and leaves the output array untouched, which the sevens make
    // visible.
    EXPECT_EQ(vp->getVal(p, 0.0, &mp, out), 0.0);
    EXPECT_EQ(out[0], 7.0);
    EXPECT_EQ(vp->getState(p), 0);
    EXPECT_EQ(vp->getTex(p), nullptr);
    EXPECT_EQ(tx->firstLayer(t), nullptr);
    EXPECT_EQ(tx->layerType(layer), -1);
    EXPECT_EQ(tx->evaluate(t, &mp, out), 0.0);
    vp->destroy(p); // a second destroy does nothing

    // A handle of another kind is no parameter.
    LWEnvelopeID e = env->create(nullptr, "x", 0);
    EXPECT_EQ(vp->getState(reinterpret_cast<LWVParmID>(e)), 0);
    EXPECT_EQ(
        vp->setup(reinterpret_cast<LWVParmID>(e), "n", nullptr, nullptr, nullptr, "p", nullptr), 0);
    env->destroy(e);
}

TEST_F(ParamsTest, InitMPGivesARecognisableStart) {
    LWMicropol mp;
    // Filling the record with junk first means that a zero, null or identity entry found below
    // must have been written by initMP.
    std::memset(static_cast<void *>(&mp), 0x5a, sizeof mp);
    vp->initMP(&mp);
    EXPECT_EQ(mp.txVal, kInitialTxVal);
    EXPECT_EQ(mp.oScl[0], 1.0);
    EXPECT_EQ(mp.oScl[2], 1.0);
    EXPECT_EQ(mp.wXfrm[0], 1.0);
    EXPECT_EQ(mp.wXfrm[1], 0.0);
    EXPECT_EQ(mp.oXfrm[8], 1.0);
    EXPECT_EQ(mp.objID, nullptr);
    EXPECT_EQ(mp.polygon, nullptr);
    EXPECT_EQ(mp.illuminate, nullptr);
}

TEST_F(ParamsTest, LayerEventsReachTheParameterWithItsUserData) {
    EventLog log;
    LWChanGroupID group = env->createGroup(nullptr, "owner");
    LWVParmID p = vp->create(LWVP_PERCENT, LWVPDT_COLOR);
    ASSERT_EQ(vp->setup(p, "normal_map", group, nullptr, &EventLog::func, "Plug", &log), 1);

    LWTLayerID layer = tx->layerAdd(vp->getTex(p), TLT_IMAGE);
    EXPECT_EQ(layer, nullptr) << "a parameter without a texture has nowhere to add a layer";
    Texture *t = paramTexture(scene, p);
    // paramTexture has made the texture that getTex could not supply, so this add succeeds. The
    // single logged call also shows that the failed add sent no event.
    layer = tx->layerAdd(reinterpret_cast<LWTextureID>(t), TLT_IMAGE);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].code, LWVPEC_TLAYER_NEW);
    EXPECT_EQ(log.calls[0].vparam, p);
    EXPECT_EQ(log.calls[0].data, layer);

    auto *rec = scene.params->find<TextureLayer>(layer);
    // Sizing asks the callback for its box, then stores the centre as position and the extent as
    // size.
    ASSERT_TRUE(autoSizeLayer(scene, *rec));
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[1].code, LWVPEC_SIZE);
    double pos[3], size[3];
    tx->getParam(layer, TXTAG_POSI, pos);
    tx->getParam(layer, TXTAG_SIZE, size);
    EXPECT_DOUBLE_EQ(pos[0], 1.0);
    EXPECT_DOUBLE_EQ(pos[1], 1.0);
    EXPECT_DOUBLE_EQ(pos[2], 0.0);
    EXPECT_DOUBLE_EQ(size[0], 4.0);
    EXPECT_DOUBLE_EQ(size[1], 2.0);
    EXPECT_DOUBLE_EQ(size[2], 8.0);

    // A box that is not one leaves the layer alone.
    log.box[0] = 5;
    EXPECT_FALSE(autoSizeLayer(scene, *rec));
    tx->getParam(layer, TXTAG_SIZE, size);
    EXPECT_DOUBLE_EQ(size[0], 4.0);

    // After the parameter is gone its texture's layers send nothing.
    const size_t before = log.calls.size();
    LWTextureID bare = tx->create(LWVPDT_COLOR, "bare", nullptr, nullptr);
    vp->setTex(p, bare);
    vp->destroy(p);
    tx->layerAdd(bare, TLT_PROC);
    EXPECT_EQ(log.calls.size(), before);
    tx->destroy(bare);
}

TEST_F(ParamsTest, EnvelopesOfAParameterAreChannelsOfItsGroup) {
    LWChanGroupID group = env->createGroup(nullptr, "Surface");
    LWVParmID colour = vp->create(LWVP_COLOR, LWVPDT_NOTXTR);
    vp->setup(colour, "Tint", group, nullptr, nullptr, "Plug", nullptr);
    setParamEnvelopeKeys(scene, colour, 0, {{0, 1}});
    setParamEnvelopeKeys(scene, colour, 2, {{0, 2}});

    std::vector<std::string> names;
    // A null channel starts the walk, and each channel found is passed back to get the next until
    // null ends it.
    for (LWChannelID c = chan->nextChannel(group, nullptr); c; c = chan->nextChannel(group, c))
        names.push_back(chan->channelName(c));
    // A colour is animated as a whole: green comes along, flat at its value,
    // so that saving and loading keep the components together.
    EXPECT_EQ(names, (std::vector<std::string>{"Tint.R", "Tint.G", "Tint.B"}));

    LWEnvelopeID slots[3];
    vp->getEnv(colour, slots);
    EXPECT_EQ(chan->channelEnvelope(chan->nextChannel(group, nullptr)), slots[0]);
    ASSERT_NE(slots[1], nullptr);
    double out[3];
    vp->getVal(colour, 5.0, nullptr, out);
    // Time 5 lies past the single key at 0, so red and blue hold their key values; green is 0
    // because no value was ever set.
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 2.0);
    // Components run from 0 to 2, so index 3 gets no envelope.
    EXPECT_EQ(setParamEnvelopeKeys(scene, colour, 3, {}), nullptr);

    // The plug-in may hand in envelopes of its own; clearing them all clears the state.
    LWEnvelopeID none[3] = {nullptr, nullptr, nullptr};
    vp->setEnv(colour, none);
    EXPECT_EQ(vp->getState(colour), 0);
    vp->destroy(colour);
}

} // namespace
