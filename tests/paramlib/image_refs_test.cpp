// Image references and layer envelopes of a texture: what is written, and
// how images and envelopes are found again on load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paramlib/image_refs.h"
#include "tests/paramlib/block_helpers.h"
#include "tests/paramlib/persistence_fakes.h"

using namespace ondle;

namespace {

// An IVAL block holds one 32-bit big-endian number: ival(1) is the code, the size 4 and the bytes
// 0 0 0 1, 12 bytes in all.
std::string ival(int v) {
    return block("IVAL", be32(static_cast<std::uint32_t>(v)));
}
// The number 256 and the flag 1 come before the zero-terminated name;
// BrokenImageDataClearsTheLayerImage expects a record with 255 or flag 0 to be refused. The host's
// own record follows the name.
std::string idat(const std::string &name, const std::string &hostRecord) {
    return block("IDAT", be32(256) + be16(1) + cstr(name) + hostRecord);
}

} // namespace

TEST(ImageRefs, OnlyLayersWithAnImageAreStoredWithTheirPosition) {
    PersistenceHost h;
    const LWImageID img = h.addImage("Bricks", "/maps/bricks.png");
    const LWTextureID three = h.addTexture({nullptr, img, PersistenceHost::kNoImageLayer()});
    // The first ival is the number of entries, the second the layer index of the entry: three
    // layers with an image only on the middle one give 1 and 1.
    EXPECT_EQ(savedWith(LWIO_OBJECT, [&](const LWSaveState *s) { saveImageRefs(three, s); }),
              block("IREF", ival(1) + ival(1) + idat("Bricks", cstr("/maps/bricks.png"))));

    const LWTextureID none = h.addTexture({nullptr, PersistenceHost::kNoImageLayer()});
    EXPECT_EQ(savedWith(LWIO_OBJECT, [&](const LWSaveState *s) { saveImageRefs(none, s); }),
              block("IREF", ival(0)));
    // An image without a name is stored under the empty name.
    const LWTextureID unnamed = h.addTexture({h.addImage(nullptr, "/x.png")});
    EXPECT_EQ(savedWith(LWIO_OBJECT, [&](const LWSaveState *s) { saveImageRefs(unnamed, s); }),
              block("IREF", ival(1) + ival(0) + idat("", cstr("/x.png"))));
}

TEST(ImageRefs, ImagesAreFoundByNameIgnoringCaseOrLoadedFromTheRecord) {
    PersistenceHost h;
    h.addImage(nullptr, "/a.png");
    const LWImageID bricks = h.addImage("BRICKS", "/b.png");
    h.addImage("bricks", "/c.png"); // a later one of the same name is passed over
    EXPECT_EQ(findImageByName("Bricks"), bricks);
    // The whole name has to match: neither a shorter nor a longer one finds BRICKS.
    EXPECT_EQ(findImageByName("Brick"), nullptr);
    EXPECT_EQ(findImageByName("Bricks2"), nullptr);
    EXPECT_EQ(findImageByName(""), nullptr); // an image named null matches nothing
    EXPECT_EQ(findImageByName(nullptr), nullptr);

    for (int mode : {LWIO_OBJECT, LWIO_SCENE}) {
        // Saved from a scene where the image was called "bRiCkS", and one
        // that this scene does not have.
        PersistenceHost saver;
        const LWTextureID saved = saver.addTexture(
            {saver.addImage("bRiCkS", "/b.png"), nullptr, saver.addImage("Moss", "/moss.png")});
        const std::string bytes =
            savedWith(mode, [&](const LWSaveState *s) { saveImageRefs(saved, s); });

        PersistenceHost loader;
        const LWImageID existing = loader.addImage("Bricks", "/elsewhere/b.png");
        const LWTextureID target = loader.addTexture({nullptr, existing, nullptr});
        loader.layers[loader.textures[target][1]].image = nullptr;
        loadedWith(mode, bytes, [&](const LWLoadState *l) { loadImageRefs(target, l); });
        // Found by name alone: the case and the file path both differ from the saved ones, yet no
        // second image is loaded for it.
        EXPECT_EQ(loader.imageOfLayer(target, 0), existing);
        EXPECT_EQ(loader.imageOfLayer(target, 1), nullptr);
        ASSERT_EQ(loader.images.size(), 2u);
        EXPECT_EQ(loader.count("image.sceneLoad"), 1); // only for "Moss"
        EXPECT_EQ(loader.imageOfLayer(target, 2), loader.images[1].id);
        EXPECT_EQ(loader.images[1].file, "/moss.png");
    }
}

TEST(ImageRefs, FewerLayersOnLoadSetThoseThatExist) {
    PersistenceHost h;
    const LWImageID a = h.addImage("a", "/a"), b = h.addImage("b", "/b");
    const LWTextureID four = h.addTexture({nullptr, a, nullptr, b});
    const std::string bytes =
        savedWith(LWIO_OBJECT, [&](const LWSaveState *s) { saveImageRefs(four, s); });
    const LWTextureID two = h.addTexture({nullptr, nullptr});
    // The extra IVAL after the IREF block tells where loading stops: 77 comes out only if
    // loadImageRefs leaves the reader just past the block, whatever entries it could not use.
    const std::size_t end = loadedWith(LWIO_OBJECT, bytes + ival(77), [&](const LWLoadState *l) {
        loadImageRefs(two, l);
        EXPECT_EQ(readImageRefValue(l), 77); // the rest of IREF was skipped
    });
    EXPECT_EQ(end, bytes.size() + ival(77).size());
    EXPECT_EQ(h.imageOfLayer(two, 1), a);
    // Entries for layers 1 and 3 were saved, and the target has only layers 0 and 1, so the entry
    // for layer 3 sets nothing.
    EXPECT_EQ(h.count("tex.setImage"), 1);
}

TEST(ImageRefs, BrokenImageDataClearsTheLayerImage) {
    struct Case {
        const char *what;
        std::string idat;
    };
    const std::vector<Case> cases = {
        {"no IDAT block", ""},
        {"other version", block("IDAT", be32(255) + be16(1) + cstr("a") + cstr("/a"))},
        {"flag 0", block("IDAT", be32(256) + be16(0) + cstr("a") + cstr("/a"))},
        {"truncated after the version", block("IDAT", be32(256))},
        {"another block", block("IVAL", be32(1))},
    };
    for (const Case &c : cases) {
        PersistenceHost h;
        // The layer starts with an image named like the one in the records, so a record wrongly
        // accepted would find it again; a null image afterwards shows that the record was refused
        // and the layer cleared.
        const LWImageID old = h.addImage("a", "/a");
        const LWTextureID t = h.addTexture({old});
        // One entry for layer 0, with the broken data in the place of its IDAT.
        loadedWith(LWIO_OBJECT, block("IREF", ival(1) + ival(0) + c.idat),
                   [&](const LWLoadState *l) { loadImageRefs(t, l); });
        EXPECT_EQ(h.imageOfLayer(t, 0), nullptr) << c.what;
        EXPECT_EQ(h.count("image.sceneLoad"), 0) << c.what;
    }
    // A missing inner IVAL reads as 0.
    PersistenceHost h;
    EXPECT_EQ(loadedWith(LWIO_OBJECT, "",
                         [&](const LWLoadState *l) { EXPECT_EQ(readImageRefValue(l), 0); }),
              0u);
}

TEST(ImageRefs, LayerEnvelopesAreStoredAndRestoredByPosition) {
    for (int mode : {LWIO_OBJECT, LWIO_SCENE}) {
        PersistenceHost h;
        const LWTextureID t = h.addTexture({nullptr, nullptr, nullptr});
        const auto &layers = h.textures[t];
        const LWEnvelopeID e1 = h.addEnvelope(11), e2 = h.addEnvelope(22), e3 = h.addEnvelope(33);
        // The envelopes are written as one flat run in layer and channel order, with no layer
        // number, so loading relies on the texture having the same layout; the null channel and
        // the layer without a group take no place in the run.
        h.addLayerChannels(layers[0], {e1, nullptr, e2}); // a channel without an envelope
        h.addLayerChannels(layers[2], {e3});              // layer 1 has no group
        const std::string bytes =
            savedWith(mode, [&](const LWSaveState *s) { saveImageEnvelopes(t, s); });
        if (mode == LWIO_OBJECT) {
            EXPECT_EQ(bytes, block("IENV", ival(3) + block("IENV", be32(11)) +
                                               block("IENV", be32(22)) + block("IENV", be32(33))));
        } else {
            // The scene form is text, so only the start of its block is looked for; the values are
            // checked by the load below.
            EXPECT_NE(bytes.find("{ ImageEnvelopeData"), std::string::npos);
        }

        // Zeroed so that the values can come only from the load; as all three differ, a mix-up of
        // positions would show too.
        for (LWEnvelopeID e : {e1, e2, e3})
            h.envelopes[e] = 0;
        loadedWith(mode, bytes, [&](const LWLoadState *l) { loadImageEnvelopes(t, l); });
        EXPECT_EQ(h.envelopes[e1], 11);
        EXPECT_EQ(h.envelopes[e2], 22);
        EXPECT_EQ(h.envelopes[e3], 33);
        EXPECT_EQ(h.count("env.load"), 3);
    }
}
