// The stand-in host's own records of parameters, envelopes, textures and
// images inside scene blocks, in both file modes: what is saved comes back,
// and damaged or hostile records are refused without touching the target.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

#include "hostsim/io/block_io.h"
#include "hostsim/services/host_records.h"
#include "tests/hostsim/services/params_fixture.h"

using namespace hostsim;

namespace {

// The test parameter is the file mode that each BlockWriter and BlockReader here is opened with,
// so every test runs once for LWIO_OBJECT and once for LWIO_SCENE.
class RecordsTest : public ParamsTest, public ::testing::WithParamInterface<int> {
protected:
    int mode() const { return GetParam(); }

    // A colour parameter with envelopes in two slots and a three-layer texture.
    LWVParmID richParam() {
        // The gradient layer below picks this object. It must still be in the scene when the
        // record is loaded, since the pick is looked up by name.
        Object &ball = scene.addObject("Ball");
        LWVParmID p = vp->create(LWVP_COLOR, LWVPDT_COLOR);
        vp->setup(p, "Tint", env->createGroup(nullptr, "Src"), nullptr, nullptr, "Plug", nullptr);
        // 1/3 has no finite decimal or binary form and 1e-300 would become zero in a float, so the
        // exact comparison after loading fails if digits or range are lost on the way.
        double v[3] = {0.1, 1.0 / 3.0, 1e-300};
        vp->setVal(p, v);
        // Envelopes of the plug-in's own in two of the three slots.
        LWEnvelopeID slots[3] = {env->create(nullptr, "r", 0), nullptr,
                                 env->create(nullptr, "b", 0)};
        // The keys give the source envelopes something that must not travel with the parameter:
        // the loaded slots are expected to be empty.
        env->createKey(slots[0], 0, 1);
        env->createKey(slots[2], 0, 2);
        vp->setEnv(p, slots);
        addConstantLayer(scene, p, {0.25, 0.5, 0.75}, 0.125);
        // The two wraps get different values so that a record that swaps width and height is
        // noticed.
        ImageLayerOptions o = uvImageLayer();
        o.uvMap = "UVs";
        o.wrapW = 2;
        o.wrapH = 3;
        o.blend = kBlendMultiply;
        TextureLayer *img = addImageLayer(scene, p, solid("red", 1, 0, 0), o);
        // Keys on one channel only, so the loaded layer can be checked for an envelope on Opacity
        // and on no other channel.
        setLayerChannelKeys(scene, *img, "Opacity", {{0, 0.5}, {1, 1}});
        addGradientLayer(scene, p, "Y Coordinate", {{-1, {0, 0, 0, 1}}, {0.7, {1, 0.5, 0, 0.25}}},
                         ball.id());
        return p;
    }

    // A null result from vp->save means success. The check is an EXPECT because an ASSERT can't be
    // used in a function that returns a value.
    std::string save(LWVParmID p) {
        BlockWriter w(mode());
        EXPECT_EQ(vp->save(p, w.state()), nullptr);
        return w.bytes();
    }
};

TEST_P(RecordsTest, ParameterComesBackWithValueStateEnvelopeSlotsAndLayers) {
    LWVParmID src = richParam();
    const std::string bytes = save(src);

    // The target has the same type and name as the source but its own envelope group, and starts
    // without layers or envelopes, so whatever is found on it later came from the record.
    LWVParmID dst = vp->create(LWVP_COLOR, LWVPDT_COLOR);
    vp->setup(dst, "Tint", env->createGroup(nullptr, "Dst"), nullptr, nullptr, "Plug", nullptr);
    BlockReader r(mode(), bytes);
    ASSERT_EQ(vp->load(dst, r.state()), nullptr);

    double a[3], b[3];
    vp->getVal(src, 0.0, nullptr, a);
    vp->setState(src, LWVPSF_TEX); // compare plain values, envelopes aside
    vp->getVal(src, 0.0, nullptr, a);
    // The state is checked here, before the test itself sets it to LWVPSF_TEX further down.
    EXPECT_EQ(vp->getState(dst), LWVPSF_ENV | LWVPSF_TEX);
    // The empty middle slot must stay in the middle: a loader that packed the envelopes together
    // would fill slots 0 and 1 instead of 0 and 2.
    LWEnvelopeID slots[3];
    vp->getEnv(dst, slots);
    ASSERT_NE(slots[0], nullptr);
    EXPECT_EQ(slots[1], nullptr);
    ASSERT_NE(slots[2], nullptr);
    // The envelopes' keys are the plug-in's to save; the host only makes the slots.
    EXPECT_EQ(env->nextKey(slots[0], nullptr), nullptr);
    // Turns the envelopes off on the target as was done on the source; the loaded ones have no
    // keys, and the stored values are what is compared.
    vp->setState(dst, LWVPSF_TEX);
    vp->getVal(dst, 0.0, nullptr, b);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a[i], b[i]) << "component " << i << " must come back exactly";

    // Layers come back in the order they were added: constant, image, gradient. The null after the
    // third shows that none was added twice.
    LWTextureID t = vp->getTex(dst);
    LWTLayerID l0 = tx->firstLayer(t);
    LWTLayerID l1 = tx->nextLayer(t, l0);
    LWTLayerID l2 = tx->nextLayer(t, l1);
    ASSERT_NE(l2, nullptr);
    EXPECT_EQ(tx->nextLayer(t, l2), nullptr);
    EXPECT_EQ(tx->layerType(l0), TLT_PROC);
    EXPECT_EQ(tx->layerType(l1), TLT_IMAGE);
    EXPECT_EQ(tx->layerType(l2), TLT_GRAD);
    // 0.75 and 0.125 are exact in binary, so plain equality is right for them.
    double colour[3], opacity = 0;
    tx->getParam(l0, TXTAG_COLOR, colour);
    tx->getParam(l0, TXTAG_OPAC, &opacity);
    EXPECT_EQ(colour[2], 0.75);
    EXPECT_EQ(opacity, 0.125);
    // Each variable starts at a value the test doesn't expect, so a getParam that writes nothing
    // fails the check. The image handle starts non-null for the same reason, as null is the
    // expected answer.
    int proj = -1, wrapW = -1, wrapH = -1, blend = -1;
    const char *uvMap = nullptr;
    LWImageID image = reinterpret_cast<LWImageID>(1);
    tx->getParam(l1, TXTAG_PROJ, &proj);
    tx->getParam(l1, TXTAG_WWRP, &wrapW);
    tx->getParam(l1, TXTAG_HWRP, &wrapH);
    tx->getParam(l1, TXTAG_BLEND, &blend);
    tx->getParam(l1, TXTAG_VMAP, &uvMap);
    tx->getParam(l1, TXTAG_IMAGE, &image);
    EXPECT_EQ(proj, kProjectionUV);
    EXPECT_EQ(wrapW, 2);
    EXPECT_EQ(wrapH, 3);
    EXPECT_EQ(blend, kBlendMultiply);
    EXPECT_STREQ(uvMap, "UVs");
    EXPECT_EQ(image, nullptr) << "images travel in the plug-in's own blocks";

    // Only the enveloped channel of the image layer gets an (empty) envelope.
    std::vector<std::string> enveloped;
    LWChanGroupID g = tx->layerEnvGroup(l1);
    for (LWChannelID c = chan->nextChannel(g, nullptr); c; c = chan->nextChannel(g, c))
        if (chan->channelEnvelope(c))
            enveloped.push_back(chan->channelName(c));
    EXPECT_EQ(enveloped, std::vector<std::string>{"Opacity"});

    // The gradient's keys and pick are read from the scene's own layer record instead of through
    // tx.
    auto *grad = scene.params->find<TextureLayer>(l2);
    ASSERT_EQ(grad->keys.size(), 2u);
    EXPECT_EQ(grad->keys[1].value, 0.7);
    EXPECT_EQ(grad->keys[1].rgba[3], 0.25);
    EXPECT_EQ(grad->item, scene.objectByName("Ball")->id()) << "the pick is found by name";
}

TEST_P(RecordsTest, EnvelopeKeysComeBackExactlyAndReplaceWhatWasThere) {
    LWEnvelopeID src = env->create(nullptr, "src", 3);
    // The times are out of order on purpose: 1e-9 is created after 0.1 but must be listed before
    // it.
    const double times[] = {-1.5, 0.1, 1e-9, 7.0 / 3.0};
    for (double t : times)
        env->createKey(src, t, t * 3.7);
    BlockWriter w(mode());
    env->save(src, w.state());

    LWEnvelopeID dst = env->create(nullptr, "dst", 0);
    // A key at a time the record doesn't hold. If load merged instead of replacing, 100 would turn
    // up at the end of the list.
    env->createKey(dst, 100.0, 1.0);
    BlockReader r(mode(), w.bytes());
    ASSERT_EQ(env->load(dst, r.state()), nullptr);
    std::vector<double> got;
    for (LWEnvKeyframeID k = env->nextKey(dst, nullptr); k; k = env->nextKey(dst, k)) {
        double t = 0, v = 0;
        env->keyGet(dst, k, LWKEY_TIME, &t);
        env->keyGet(dst, k, LWKEY_VALUE, &v);
        // The value was made from the same product, t * 3.7, so it matches to the bit only if both
        // time and value came back exactly.
        EXPECT_EQ(v, t * 3.7);
        got.push_back(t);
    }
    EXPECT_EQ(got, (std::vector<double>{-1.5, 1e-9, 0.1, 7.0 / 3.0}));
}

TEST_P(RecordsTest, TruncatedRecordsAreRefusedAndLeaveTheParameterAlone) {
    const std::string bytes = save(richParam());
    LWVParmID dst = vp->create(LWVP_COLOR, LWVPDT_COLOR);
    // The target's value and its single layer differ from the record's 0.1 and three layers, so a
    // load that fails halfway but has already written something shows up.
    double v[3] = {5, 6, 7};
    vp->setVal(dst, v);
    addConstantLayer(scene, dst, {1, 1, 1});
    int accepted = 0;
    // Tries every proper prefix, from no bytes to all but the last. The same target is used
    // throughout, so a change made by any refused load would be seen.
    for (size_t n = 0; n < bytes.size(); ++n) {
        BlockReader r(mode(), bytes.substr(0, n));
        const bool refused = vp->load(dst, r.state()) != nullptr;
        if (!refused) {
            // Only a prefix that still holds the whole record may change dst.
            ++accepted;
            // At most the last 16 bytes may be missing: of a 400-byte record, a prefix of 384 may
            // be accepted, one of 383 may not. The loop then stops, because the target now holds
            // the record and the checks below no longer apply.
            EXPECT_GE(n + 16, bytes.size()) << "accepted a prefix of " << n << " bytes";
            break;
        }
        double out[3];
        vp->getVal(dst, 0.0, nullptr, out);
        ASSERT_EQ(out[0], 5.0) << "prefix " << n;
        LWTextureID t = vp->getTex(dst);
        ASSERT_NE(tx->firstLayer(t), nullptr);
        ASSERT_EQ(tx->nextLayer(t, tx->firstLayer(t)), nullptr) << "prefix " << n;
    }
    // A binary prefix always lacks part of the record's length.
    if (mode() == LWIO_OBJECT) {
        EXPECT_EQ(accepted, 0);
    }
}

TEST_P(RecordsTest, HostileCountsAndValuesAreRefused) {
    // The identifiers are spelled out here so that the forged blocks reach the loaders' own checks
    // on counts and values instead of being turned away as unknown blocks.
    const LWBlockIdent texBlock{LWID_('H', 'T', 'E', 'X'), "HostTexture"};
    const LWBlockIdent envBlock{LWID_('H', 'E', 'N', 'V'), "HostEnvelope"};
    // Writes one block holding the integers and, if str is given, one string after them. With a
    // null str the block ends right after the counts, so any entries they claim are absent.
    auto record = [&](const LWBlockIdent &id, std::vector<int> ints, const char *str) {
        BlockWriter w(mode());
        const LWSaveState *s = w.state();
        s->beginBlk(s->writeData, &id, 0);
        s->writeI4(s->writeData, ints.data(), static_cast<int>(ints.size()));
        if (str)
            s->writeStr(s->writeData, str);
        s->endBlk(s->writeData);
        return w.bytes();
    };
    LWTextureID t = tx->create(LWVPDT_COLOR, "t", nullptr, nullptr);
    tx->layerAdd(t, TLT_PROC);
    {
        // A billion layers claimed, none there.
        BlockReader r(mode(), record(texBlock, {1, LWVPDT_COLOR, 1000000000}, nullptr));
        // The result isn't looked at; the proof of refusal is that the layer added above is still
        // there.
        tx->load(t, r.state());
        EXPECT_NE(tx->firstLayer(t), nullptr) << "the texture keeps its layer";
    }
    LWEnvelopeID e = env->create(nullptr, "e", 0);
    // One key of value 1 makes the envelope evaluate to 1 at time 0, which each refused load below
    // must leave as it is.
    env->createKey(e, 0.0, 1.0);
    // The first integer is the version and the third the key count; key numbers are read from
    // strings, which is why a bad one can be forged as text.
    const struct {
        std::vector<int> ints;
        const char *str;
    } envelopes[] = {
        {{1, 0, 1 << 30}, nullptr}, // far too many keys
        {{1, 0, -1}, nullptr},      // a negative count
        {{2, 0, 0}, nullptr},       // a version this host does not know
        {{1, 0, 1}, "nan"},         // a key time that is no number
        {{1, 0, 1}, "1.5x"},        // trailing garbage
    };
    for (const auto &c : envelopes) {
        BlockReader r(mode(), record(envBlock, c.ints, c.str));
        EXPECT_NE(env->load(e, r.state()), nullptr);
        EXPECT_EQ(env->evaluate(e, 0.0), 1.0);
    }
    // No block at all.
    BlockReader empty(mode(), "");
    EXPECT_NE(env->load(e, empty.state()), nullptr);
    EXPECT_EQ(images->sceneLoad(empty.state()), nullptr);
}

TEST_P(RecordsTest, ImageRecordsFindLoadOrKeepTheirFile) {
    const std::string dir = ::testing::TempDir();
    // The mode is part of the name so that the two runs of this test don't write to the same file.
    const std::string file = dir + "/records_test_" + std::to_string(mode()) + ".png";
    {
        auto out = OIIO::ImageOutput::create(file);
        ASSERT_TRUE(out);
        // Two pixels, red then blue, so that reading pixel 1 later also shows that the columns are
        // in the right order.
        OIIO::ImageSpec header(2, 1, 3, OIIO::TypeDesc::UINT8);
        const unsigned char px[] = {255, 0, 0, 0, 0, 255};
        ASSERT_TRUE(out->open(file, header));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, px));
        out->close();
    }
    LWImageID img = images->load(file.c_str());
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(images->load(file.c_str()), img) << "the same file is one image";
    // Listed without reading the file, which doesn't exist; images->load would give null for it.
    LWImageID missing =
        reinterpret_cast<LWImageID>(scene.params->addImage("Gone", dir + "/no_such_file.png"));

    // The bytes are kept outside the writers because they are read again after the scene they were
    // saved from has been replaced.
    std::string saved[2];
    for (int i = 0; i < 2; ++i) {
        BlockWriter w(mode());
        images->sceneSave(w.state(), i == 0 ? img : missing);
        saved[i] = w.bytes();
    }
    {
        BlockReader r(mode(), saved[0]);
        EXPECT_EQ(images->sceneLoad(r.state()), img) << "a listed file is not loaded again";
    }

    // A fresh scene loads the file, and keeps a file it cannot read as a reference.
    host.setScene(std::make_unique<Scene>());
    // The handles img and missing belonged to the replaced scene and must not be used from here
    // on.
    BlockReader r0(mode(), saved[0]);
    LWImageID loaded = images->sceneLoad(r0.state());
    ASSERT_NE(loaded, nullptr);
    int w = 0, h = 0;
    images->size(loaded, &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    float rgb[3];
    images->RGB(loaded, 1, 0, rgb);
    EXPECT_EQ(rgb[2], 1.0f);
    EXPECT_EQ(images->isColor(loaded), 1);
    EXPECT_STREQ(images->name(loaded), ("records_test_" + std::to_string(mode())).c_str());

    BlockReader r1(mode(), saved[1]);
    LWImageID kept = images->sceneLoad(r1.state());
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(images->name(kept), "Gone");
    // The expected name goes through imageFilePath because the temporary folder may end in a
    // slash, and the joined path would then hold two.
    EXPECT_EQ(std::string(images->filename(kept, 0)), imageFilePath(dir + "/no_such_file.png"));
    // A reference without pixels has size 0 and reads as black, so callers need no special case
    // for it.
    images->size(kept, &w, &h);
    EXPECT_EQ(w, 0);
    images->RGB(kept, 0, 0, rgb);
    EXPECT_EQ(rgb[0], 0.0f);
    std::remove(file.c_str());
}

// Records hold absolute file names, and an older record with a relative one
// is read from the scene's folder, not from wherever the command runs; the
// file is then the image already listed, not a second copy of it.
TEST_P(RecordsTest, ImageRecordsResolveRelativeNamesFromTheSceneFolder) {
    // Mode and process number keep parallel runs out of each other's folder, which is removed
    // whole at the end.
    const std::string dir = ::testing::TempDir() + "records_rel_" + std::to_string(mode()) + "_" +
                            std::to_string(::getpid());
    std::filesystem::create_directories(dir + "/maps");
    const std::string file = dir + "/maps/m.png";
    {
        auto out = OIIO::ImageOutput::create(file);
        ASSERT_TRUE(out);
        const unsigned char px[] = {10, 20, 30};
        ASSERT_TRUE(out->open(file, OIIO::ImageSpec(1, 1, 3, OIIO::TypeDesc::UINT8)));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, px));
        out->close();
    }
    // A roundabout spelling of the same path: the list must store it in its normal form, or the
    // later lookup by file wouldn't match.
    LWImageID listed = images->load((dir + "/maps/../maps/./m.png").c_str());
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(std::string(images->filename(listed, 0)), file);
    {
        BlockWriter w(mode());
        images->sceneSave(w.state(), listed);
        EXPECT_NE(w.bytes().find(file), std::string::npos) << "saved as an absolute name";
    }

    Image relative;
    relative.name = "Other name"; // no name lookup finds it: the file does
    relative.filename = "maps/m.png";
    BlockWriter w(mode());
    // Saves an Image that is not in the scene's list, straight through the record function, so the
    // relative name is written as it stands.
    saveImageRecord(relative, *w.state());
    // Must come before the load, which joins this folder with maps/m.png to reach the listed file.
    scene.params->setSceneFolder(dir);
    BlockReader r(mode(), w.bytes());
    EXPECT_EQ(images->sceneLoad(r.state()), listed);
    EXPECT_EQ(scene.params->images().size(), 1u);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(, RecordsTest, ::testing::Values(LWIO_OBJECT, LWIO_SCENE),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // Names the two runs Binary and Text in the test output.
                             return std::string(info.param == LWIO_OBJECT ? "Binary" : "Text");
                         });

} // namespace
