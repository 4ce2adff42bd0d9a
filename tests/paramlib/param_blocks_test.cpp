// The blocks of a textured parameter and of a bare texture: which envelopes
// and texture blocks are written, and how a load matches them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paramlib/image_refs.h"
#include "paramlib/param_blocks.h"
#include "paramlib/plugin_data.h"
#include "tests/paramlib/block_helpers.h"
#include "tests/paramlib/persistence_fakes.h"

using namespace ondle;

namespace {

// The expected bytes of an integer block: the tag IVAL around one big-endian 32-bit value.
std::string ival(int v) {
    return block("IVAL", be32(static_cast<std::uint32_t>(v)));
}

} // namespace

TEST(ParamBlocks, EnvelopeSlotsWritten) {
    struct Case {
        const char *what;
        bool slot[3];
        std::vector<int> written; // envelope records, in order
    };
    // The written records are not simply the slots that are set. With slots 0 and 1 only record 10
    // is expected, while slots 1 and 2 give 11 and 12, and all three slots give all three records.
    const std::vector<Case> cases = {
        {"none", {false, false, false}, {}},
        {"slot 0", {true, false, false}, {10}},
        {"slots 0 and 1", {true, true, false}, {10}},
        {"slots 1 and 2", {false, true, true}, {11, 12}},
        {"all three", {true, true, true}, {10, 11, 12}},
    };
    for (const Case &c : cases) {
        PersistenceHost h;
        TexturedParam *p = h.newParam();
        h.of(p).record = 7;
        // Slot i holds an envelope with record 10 + i, so each VENV block tells which slot it came
        // from.
        for (int i = 0; i < 3; ++i)
            h.of(p).env[i] = c.slot[i] ? h.addEnvelope(10 + i) : nullptr;
        std::string venvs;
        for (int r : c.written)
            venvs += block("VENV", be32(static_cast<std::uint32_t>(r)));
        // Without a texture neither IENV nor IREF is written.
        EXPECT_EQ(savedWith(LWIO_OBJECT, [&](const LWSaveState *s) { saveParam(p, s); }),
                  block("VPRM", be32(256) + be32(7) + venvs))
            << c.what;
    }
}

TEST(ParamBlocks, TexturedParameterRoundTripsInBothModes) {
    // The same expectations hold for the object form and the scene form, apart from where the load
    // stops.
    for (int mode : {LWIO_OBJECT, LWIO_SCENE}) {
        PersistenceHost h;
        TexturedParam *p = h.newParam();
        const LWImageID img = h.addImage("Rust", "/rust.png");
        // Layer 0 is an image layer showing nothing and layer 1 shows the image. The reference
        // therefore has to come back on the second layer, not on the first one that could take it.
        const LWTextureID t = h.addTexture({nullptr, img});
        const LWEnvelopeID layerEnv = h.addEnvelope(5);
        h.addLayerChannels(h.textures[t][0], {layerEnv});
        h.of(p) = {9, {h.addEnvelope(4), nullptr, nullptr}, t, LWVPSF_TEX};
        // The save has to run before g exists, because the shared callbacks go to the newest host
        // and would then read g's maps instead of h's.
        const std::string bytes = savedWith(mode, [&](const LWSaveState *s) { saveParam(p, s); });

        // The host's own load (first) rebuilds the parameter: envelopes in
        // other slots than before, the same layers without images.
        PersistenceHost g;
        TexturedParam *q = g.newParam();
        const LWTextureID t2 = g.addTexture({nullptr, nullptr});
        const LWEnvelopeID layerEnv2 = g.addEnvelope(0);
        g.addLayerChannels(g.textures[t2][0], {layerEnv2});
        const LWEnvelopeID e1 = g.addEnvelope(0), e2 = g.addEnvelope(0);
        g.of(q) = {0, {nullptr, e1, e2}, t2, LWVPSF_TEX};
        const std::size_t end =
            loadedWith(mode, bytes, [&](const LWLoadState *l) { loadParam(q, l); });
        // In scene mode the load stops one byte before the end of what was saved; in object mode
        // it uses every byte.
        EXPECT_EQ(end, bytes.size() - (mode == LWIO_SCENE ? 1 : 0));
        EXPECT_EQ(g.of(q).record, 9);
        // One VENV saved, two slots set now: the first goes to slot 1, the
        // slot 2 finds nothing and keeps what the host's load made.
        EXPECT_EQ(g.envelopes[e1], 4);
        EXPECT_EQ(g.envelopes[e2], 0);
        EXPECT_EQ(g.envelopes[layerEnv2], 5);
        // g starts without images, so its single image can only come from loading the saved file
        // name.
        ASSERT_EQ(g.images.size(), 1u);
        EXPECT_EQ(g.imageOfLayer(t2, 1), g.images[0].id);
        EXPECT_EQ(g.images[0].file, "/rust.png");
    }
}

TEST(ParamBlocks, OtherVersionsAreSkippedWhole) {
    PersistenceHost h;
    TexturedParam *p = h.newParam();
    const LWTextureID t = h.addTexture({h.addImage("a", "/a")});
    h.of(p) = {3, {h.addEnvelope(1), nullptr, nullptr}, t, LWVPSF_TEX};
    std::string bytes = savedWith(LWIO_OBJECT, [&](const LWSaveState *s) { saveParam(p, s); });
    ASSERT_EQ(bytes.substr(8, 4), be32(256));
    // Eight bytes of tag and size come before the version. Swapping 256 for 255 there keeps the
    // block's length, so the load can still step over it.
    bytes.replace(8, 4, be32(255));
    // The record and the layer's image are cleared so that anything a load restored by mistake
    // would be seen.
    h.of(p).record = 0;
    h.layers[h.textures[t][0]].image = nullptr;
    // An IVAL block is put after the skipped one. Reading 1 from it proves that the load left the
    // stream exactly at the end of the VPRM block, nested blocks included.
    const std::size_t end = loadedWith(LWIO_OBJECT, bytes + ival(1), [&](const LWLoadState *l) {
        loadParam(p, l);
        EXPECT_EQ(readImageRefValue(l), 1);
    });
    EXPECT_EQ(end, bytes.size() + ival(1).size());
    EXPECT_EQ(h.count("vparm.load"), 0);
    EXPECT_EQ(h.count("env.load"), 0);
    EXPECT_EQ(h.count("tex.setImage"), 0);
    EXPECT_EQ(h.of(p).record, 0);

    // Also a PTEX block of another version.
    TextureRecord rec{nullptr, t};
    std::string tex = savedWith(LWIO_OBJECT, [&](const LWSaveState *s) { saveTexture(&rec, s); });
    ASSERT_EQ(tex.substr(8, 4), be32(256));
    tex.replace(8, 4, be32(255));
    loadedWith(LWIO_OBJECT, tex, [&](const LWLoadState *l) { loadTexture(&rec, l); });
    EXPECT_EQ(h.count("tex.load"), 0);
}

TEST(ParamBlocks, TextureRecordsAlwaysHoldEnvelopesAndImages) {
    PersistenceHost h;
    const LWTextureID bare = h.addTexture({}, 21);
    TextureRecord rec{nullptr, bare};
    // A texture without layers still gets both inner blocks, each holding a count of 0, unlike a
    // parameter without a texture, which writes neither.
    EXPECT_EQ(
        savedWith(LWIO_OBJECT, [&](const LWSaveState *s) { saveTexture(&rec, s); }),
        block("PTEX", be32(256) + be32(21) + block("IENV", ival(0)) + block("IREF", ival(0))));

    // Through a value table: a texture row and a parameter pair row.
    for (int mode : {LWIO_OBJECT, LWIO_SCENE}) {
        PersistenceHost g;
        const LWTextureID t = g.addTexture({g.addImage("img", "/img")}, 31);
        TextureRecord textures[2] = {{nullptr, t}, {nullptr, g.addTexture({}, 32)}};
        TexturedParam *p = g.newParam();
        g.of(p).record = 41;
        VparamPair pairs[1] = {{0, p}};
        // Each row gives a name, a kind, an array and its length; the row with a null name ends
        // the table. The two textures have records 31 and 32, so a load that mixed up the rows'
        // elements would show.
        PluginDataParam table[] = {{"tex", PVTX, textures, 2, nullptr, nullptr},
                                   {"env", PVEV, pairs, 1, nullptr, nullptr},
                                   {nullptr, 0, nullptr, 0, nullptr, nullptr}};
        const std::string bytes =
            savedWith(mode, [&](const LWSaveState *s) { savePluginData(s, table); });
        // Everything the load should bring back is cleared, but the image stays in the host's
        // list. That lets the reference be matched by name, with no scene load of the file.
        g.textureRecords[t] = g.textureRecords[textures[1].texture] = 0;
        g.of(p).record = 0;
        g.layers[g.textures[t][0]].image = nullptr;
        loadedWith(mode, bytes, [&](const LWLoadState *l) { loadPluginData(l, table); });
        EXPECT_EQ(g.textureRecords[t], 31);
        EXPECT_EQ(g.textureRecords[textures[1].texture], 32);
        EXPECT_EQ(g.of(p).record, 41);
        EXPECT_EQ(g.imageOfLayer(t, 0), g.images[0].id); // found again by name
        EXPECT_EQ(g.count("image.sceneLoad"), 0);
    }
}
