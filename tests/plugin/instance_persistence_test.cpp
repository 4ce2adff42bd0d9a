// An instance saved with the scene and loaded back: the exact data of a
// known instance, round trips through files in both modes, data that must be
// ignored, and damaged data that must be survived.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "hostsim/io/block_io.h"
#include "paramlib/plugin_data.h"
#include "plugin/shader_callbacks.h"
#include "plugin/shader_instance.h"
#include "tests/paramlib/block_helpers.h"
#include "tests/paramlib/persistence_fakes.h"

using namespace ondle;

namespace {

std::string ival(int v) {
    return block("IVAL", be32(static_cast<std::uint32_t>(v)));
}
std::string pdpr(const char *name, std::uint32_t code, const std::string &elements) {
    return block("PDPR", cstr(name) + be32(code) + elements);
}

// An instance as create makes it, over the fake host: mode 1 and a
// parameter whose host record, envelopes and texture the test arranges.
struct Instance {
    NormalMapShader shader;
    PersistenceHost &host;

    explicit Instance(PersistenceHost &h) : host(h) {
        shader.normalMap = std::make_unique<TexturedParam>(kNormalMapChannel, LWVP_PERCENT,
                                                           LWVPDT_NOTXTR, nullptr, "test", nullptr);
    }
    ~Instance() { shader.normalMap.reset(); }
    PersistenceHost::Vparam &param() { return host.vparams[shader.normalMap->vparam]; }

    std::string save(int mode) {
        return savedWith(mode,
                         [&](const LWSaveState *s) { EXPECT_EQ(shaderSave(&shader, s), nullptr); });
    }
    void load(int mode, const std::string &bytes) {
        loadedWith(mode, bytes,
                   [&](const LWLoadState *l) { EXPECT_EQ(shaderLoad(&shader, l), nullptr); });
    }
};

// The known setup: "Create normal map", the host's record 1234, one envelope
// and a texture of three layers with an image in the second.
void arrangeKnownSetup(Instance &inst) {
    PersistenceHost &h = inst.host;
    inst.shader.mode = kModeCreateMap;
    const LWTextureID t =
        h.addTexture({nullptr, h.addImage("Normals", "/maps/normals.exr"), nullptr});
    inst.param() = {1234, {h.addEnvelope(55), nullptr, nullptr}, t, LWVPSF_TEX | LWVPSF_ENV};
}

// The parameter as the host's own load leaves it before the instance reads
// its blocks: an envelope slot and the texture's layers, without images.
LWTextureID arrangeRebuiltParam(Instance &inst) {
    PersistenceHost &h = inst.host;
    const LWTextureID t = h.addTexture({nullptr, nullptr, nullptr});
    inst.param() = {0, {h.addEnvelope(0), nullptr, nullptr}, t, LWVPSF_TEX | LWVPSF_ENV};
    return t;
}

} // namespace

TEST(InstancePersistence, ExactBinaryDataOfAKnownInstance) {
    PersistenceHost h;
    Instance inst(h);
    arrangeKnownSetup(inst);
    const std::string vprm =
        block("VPRM", be32(256) + be32(1234) + block("VENV", be32(55)) + block("IENV", ival(0)) +
                          block("IREF", ival(1) + ival(1) +
                                            block("IDAT", be32(256) + be16(1) + cstr("Normals") +
                                                              cstr("/maps/normals.exr"))));
    EXPECT_EQ(inst.save(LWIO_OBJECT),
              be32(256) + block("PDLB", be32(2) + pdpr("mode", PINT, be32(0)) +
                                            pdpr("normal_map", PVPR, vprm)));
}

TEST(InstancePersistence, RoundTripThroughFilesInBothModes) {
    for (int mode : {LWIO_OBJECT, LWIO_SCENE}) {
        const std::string path = ::testing::TempDir() + "instance_persistence_test.dat";
        {
            PersistenceHost h;
            Instance inst(h);
            arrangeKnownSetup(inst);
            hostsim::BlockWriter w(mode);
            EXPECT_EQ(shaderSave(&inst.shader, w.state()), nullptr);
            ASSERT_TRUE(w.writeFile(path));
        }
        PersistenceHost h;
        Instance inst(h);
        const LWTextureID t = arrangeRebuiltParam(inst);
        auto r = hostsim::BlockReader::openFile(mode, path);
        ASSERT_TRUE(r);
        EXPECT_EQ(shaderLoad(&inst.shader, r->state()), nullptr);
        EXPECT_EQ(r->finds(), r->ends());
        std::remove(path.c_str());

        EXPECT_EQ(inst.shader.mode, kModeCreateMap);
        EXPECT_EQ(inst.param().record, 1234);
        EXPECT_EQ(h.envelopes[inst.param().env[0]], 55);
        EXPECT_EQ(h.imageOfLayer(t, 0), nullptr);
        ASSERT_EQ(h.images.size(), 1u); // loaded from the saved record
        EXPECT_EQ(h.imageOfLayer(t, 1), h.images[0].id);
        EXPECT_EQ(h.images[0].file, "/maps/normals.exr");
        EXPECT_EQ(h.imageOfLayer(t, 2), nullptr);
    }
}

TEST(InstancePersistence, DataToIgnoreLeavesTheInstanceAsItWas) {
    const std::string vprm = block("VPRM", be32(256) + be32(99));
    struct Case {
        const char *what;
        std::string bytes;
        int mode, record; // the instance afterwards, from mode 1 and record 5
    };
    const std::vector<Case> cases = {
        {"no data", "", 1, 5},
        {"a version word cut short", be32(256).substr(0, 3), 1, 5},
        {"version 255",
         be32(255) +
             block("PDLB", be32(2) + pdpr("mode", PINT, be32(0)) + pdpr("normal_map", PVPR, vprm)),
         1, 5},
        {"mode of another type", be32(256) + block("PDLB", be32(1) + pdpr("mode", PUNT, be32(0))),
         1, 5},
        {"only the parameter", be32(256) + block("PDLB", be32(1) + pdpr("normal_map", PVPR, vprm)),
         1, 99},
        {"entries in the other order",
         be32(256) +
             block("PDLB", be32(2) + pdpr("normal_map", PVPR, vprm) + pdpr("mode", PINT, be32(0))),
         0, 99},
    };
    for (const Case &c : cases) {
        PersistenceHost h;
        Instance inst(h);
        inst.param().record = 5;
        inst.load(LWIO_OBJECT, c.bytes);
        EXPECT_EQ(inst.shader.mode, c.mode) << c.what;
        EXPECT_EQ(inst.param().record, c.record) << c.what;
    }
}

// Every truncation and every single-bit flip of a real save, in both modes:
// no crash, no read past the data (under the sanitizers), no hang, and the
// instance still saves and loads correctly afterwards.
TEST(InstancePersistence, DamagedDataIsSurvived) {
    for (int mode : {LWIO_OBJECT, LWIO_SCENE}) {
        std::string good;
        {
            PersistenceHost h;
            Instance inst(h);
            arrangeKnownSetup(inst);
            good = inst.save(mode);
        }
        PersistenceHost h;
        Instance inst(h);
        const LWTextureID t = arrangeRebuiltParam(inst);
        auto damaged = [&](const std::string &bytes) {
            hostsim::BlockReader r(mode, bytes);
            shaderLoad(&inst.shader, r.state());
            EXPECT_EQ(r.finds(), r.ends());
            EXPECT_LE(r.position(), bytes.size());
        };
        for (std::size_t n = 0; n < good.size(); ++n) {
            damaged(good.substr(0, n));
            std::string flipped = good;
            for (int bit = 0; bit < 8; ++bit) {
                flipped[n] = static_cast<char>(good[n] ^ (1 << bit));
                damaged(flipped);
            }
        }
        inst.save(mode);
        inst.shader.mode = kModeNormalMap;
        inst.load(mode, good);
        EXPECT_EQ(inst.shader.mode, kModeCreateMap);
        EXPECT_EQ(inst.param().record, 1234);
        EXPECT_NE(h.imageOfLayer(t, 1), nullptr);
    }
}
