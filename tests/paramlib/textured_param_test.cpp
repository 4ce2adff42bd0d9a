// The textured parameter's dealings with the host: how it creates and sets
// up its variant parameter, its channel, its events and its texture.
#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gradient/registry.h"
#include "hostsim/services/host.h"
#include "paramlib/textured_param.h"
#include "tests/support/fake_param_services.h"
#include "tests/support/fake_scene_services.h"
#include "tests/support/paramlib_state.h"

using hostsim::Host;
using ondle::TexturedParam;

namespace {

// Creates textured parameters against fakes that log each host call, then compares the log and the
// recorded arguments with what is expected. Construction creates the variant parameter, registers
// the shared gradient inputs if the type takes a texture, sets the parameter up and zeroes it.
// After that, host events enter through the static paramEvent, which the tests call directly,
// while forwardNewTime and forwardCleanup pass calls on to the texture. The registered context
// outlives any one parameter, so the fixture resets it around each test.
const LWChanGroupID kGroup = fakeHandle<LWChanGroupID>(0x77);
const LWSurfaceID kSurface = fakeHandle<LWSurfaceID>(0x88);
const LWTextureID kTexture = fakeHandle<LWTextureID>(0x99);

// The fakes are offered in the constructor so that the library finds them on its first request.
// The context in the registry came from this test's fake, so the destructor clears it before the
// next test can pick it up.
struct TexturedParamTest : ::testing::Test {
    Host host;
    FakeParamServices fake;
    FakeSceneServices scene;
    TexturedParamTest() {
        fake.offerTo(host);
        scene.offerTo(host);
        resetParamLibState();
    }
    ~TexturedParamTest() override { ondle::gradientInputRegistry.textureContext.store(nullptr); }

    // Builds the expected name independently of the library: the name, an underscore and the
    // address in lowercase hex. The width applies only to the next item written, so it has to be
    // set after the underscore. An address of 0x1a2b3c after "tint" gives "tint_001a2b3c", and an
    // address longer than eight digits is written in full.
    static std::string withAddress(const std::string &name, const void *address) {
        std::ostringstream s;
        s << name << '_' << std::hex << std::nouppercase << std::setw(8) << std::setfill('0')
          << reinterpret_cast<std::uintptr_t>(address);
        return s.str();
    }
};

} // namespace

TEST_F(TexturedParamTest, ConstructionCreatesRegistersSetsUpThenZeroes) {
    TexturedParam param("normal_map", LWVP_PERCENT, LWVPDT_COLOR, kGroup, "Ondle_NormalMap",
                        kSurface);
    // The whole log is compared, 2 + 36 + 2 = 40 calls, so an extra, missing or misplaced call
    // fails. The context has to come before the set-up because the set-up passes it to the host.
    std::vector<std::string> expected = {"vparm.create", "tex.contextCreate"};
    expected.insert(expected.end(), 36, "tex.contextAddParam");
    expected.insert(expected.end(), {"vparm.setup", "vparm.setVal"});
    EXPECT_EQ(fake.calls, expected);

    ASSERT_EQ(fake.created.size(), 1u);
    EXPECT_EQ(fake.created[0], std::make_pair(LWVP_PERCENT, LWVPDT_COLOR));
    ASSERT_EQ(fake.setups.size(), 1u);
    const auto &setup = fake.setups[0];
    EXPECT_EQ(setup.vparam, param.vparam);
    EXPECT_EQ(setup.channelName, "normal_map");
    EXPECT_EQ(setup.group, kGroup);
    EXPECT_EQ(setup.context, ondle::gradientInputRegistry.textureContext.load());
    EXPECT_NE(setup.context, nullptr);
    EXPECT_EQ(setup.eventFunc, &TexturedParam::paramEvent);
    EXPECT_EQ(setup.pluginName, "Ondle_NormalMap");
    // The host hands this pointer back with each event, and that is how the static event function
    // finds its object. The parameter must therefore stay at the same address for as long as the
    // host knows it.
    EXPECT_EQ(setup.userData, &param);
    // One call sets all three components, even for a parameter that might use fewer.
    EXPECT_EQ(fake.setVals, (std::vector<std::vector<double>>{{0.0, 0.0, 0.0}}));
    EXPECT_TRUE(fake.groups.empty());

    // These fields are kept for later: the new-layer event reads the channel group and the size
    // event reads the surface.
    EXPECT_EQ(param.paramType, LWVP_PERCENT);
    EXPECT_EQ(param.textureType, LWVPDT_COLOR);
    EXPECT_EQ(param.channelGroup, kGroup);
    EXPECT_EQ(param.surface, kSurface);
}

// The first parameter fills the registry and the second finds the context there, although their
// value and texture types differ. A second registration would show up as another contextCreate
// call.
TEST_F(TexturedParamTest, LaterParametersShareTheOneRegisteredContext) {
    TexturedParam first("a", LWVP_PERCENT, LWVPDT_COLOR, kGroup, "p", nullptr);
    TexturedParam second("b", LWVP_FLOAT, LWVPDT_SCALAR, kGroup, "p", nullptr);
    ASSERT_EQ(fake.setups.size(), 2u);
    EXPECT_EQ(fake.setups[0].context, fake.setups[1].context);
    EXPECT_EQ(fake.count("tex.contextCreate"), 1);
    EXPECT_NE(first.vparam, second.vparam);
}

// Without a texture the set-up still takes place, but with a null context, and the registry stays
// empty for the next parameter that does need one.
TEST_F(TexturedParamTest, NoTextureTypeMeansNoGradientInputs) {
    TexturedParam param("plain", LWVP_FLOAT, LWVPDT_NOTXTR, kGroup, "p", nullptr);
    ASSERT_EQ(fake.setups.size(), 1u);
    EXPECT_EQ(fake.setups[0].context, nullptr);
    EXPECT_EQ(fake.count("tex.contextCreate"), 0);
    EXPECT_EQ(fake.count("tex.contextAddParam"), 0);
    EXPECT_EQ(ondle::gradientInputRegistry.textureContext.load(), nullptr);
}

TEST_F(TexturedParamTest, TypeEightyOneGetsAChannelGroupNamedAfterItsAddress) {
    const std::string longName(600, 'n'); // far longer than any fixed buffer
    for (const std::string &name : {std::string("tint"), longName}) {
        SCOPED_TRACE(name.size());
        // Clearing the records makes index 0 belong to the current name in each round.
        fake.setups.clear();
        fake.groups.clear();
        auto param =
            std::make_unique<TexturedParam>(name.c_str(), 81, LWVPDT_COLOR, kGroup, "p", nullptr);
        // The name contains the object's address, so it can be worked out only once the parameter
        // exists.
        const std::string expected = withAddress(name, param.get());
        ASSERT_EQ(fake.groups.size(), 1u);
        EXPECT_EQ(fake.groups[0].name, expected);
        EXPECT_EQ(fake.groups[0].parent, kGroup);
        ASSERT_EQ(fake.setups.size(), 1u);
        EXPECT_EQ(fake.setups[0].channelName, expected);
        // The host gets the new group, whose parent is the given one, and the channel carries the
        // same name as that group.
        EXPECT_EQ(fake.setups[0].group, fake.groups[0].id);
        // The parameter keeps the group it was given, not the one it made.
        EXPECT_EQ(param->channelGroup, kGroup);
    }
}

TEST_F(TexturedParamTest, TypeEightyOneAddressIsLowercaseAndAtLeastEightDigits) {
    // No texture and no parent group are given here, which shows that the extra channel group
    // depends on type 81 alone.
    TexturedParam param("c", 81, LWVPDT_NOTXTR, nullptr, "p", nullptr);
    const std::string &channel = fake.setups.at(0).channelName;
    // Finding the prefix at position 0 also guarantees at least two characters, which the substr
    // call below needs.
    ASSERT_EQ(channel.rfind("c_", 0), 0u);
    const std::string digits = channel.substr(2);
    EXPECT_GE(digits.size(), 8u);
    EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << digits;
    // Reading the digits back as hex must give the exact address, so a shortened pointer would
    // fail even if it had eight digits.
    EXPECT_EQ(std::stoull(digits, nullptr, 16), reinterpret_cast<std::uintptr_t>(&param));
    EXPECT_EQ(fake.groups.at(0).parent, nullptr);
}

TEST_F(TexturedParamTest, DestructionDestroysItsOwnParameterOnce) {
    LWVParmID vparam = nullptr;
    {
        TexturedParam param("a", LWVP_FLOAT, LWVPDT_NOTXTR, kGroup, "p", nullptr);
        vparam = param.vparam;
        // Nothing may be destroyed while the parameter is alive. The comparison after the scope is
        // with a list of exactly one id, so a second destruction would fail too.
        EXPECT_TRUE(fake.destroyed.empty());
    }
    EXPECT_EQ(fake.destroyed, std::vector<LWVParmID>{vparam});
}

TEST_F(TexturedParamTest, AParameterTheHostCouldNotCreateIsLeftAlone) {
    fake.createFails = true;
    {
        // Type 81 with a texture, a group and a surface would normally cause the most host calls,
        // so any step that ignored the failed creation would appear in the log.
        TexturedParam param("a", 81, LWVPDT_COLOR, kGroup, "p", kSurface);
        EXPECT_EQ(param.vparam, nullptr);
        param.forwardNewTime(0.5, 15);
        param.forwardCleanup();
    }
    // Checked after the scope has closed, so the destructor is covered as well: with a null vparam
    // it must not ask the host to destroy anything.
    EXPECT_EQ(fake.calls, std::vector<std::string>{"vparm.create"});
}

TEST_F(TexturedParamTest, NewTimeAndCleanupReachTheTextureOnlyWhenThereIsOne) {
    TexturedParam param("a", LWVP_PERCENT, LWVPDT_COLOR, kGroup, "p", kSurface);
    // Drops the calls made during construction, leaving only what the two forwarding methods do.
    fake.calls.clear();
    param.forwardNewTime(1.5, 45);
    param.forwardCleanup();
    EXPECT_TRUE(fake.calls.empty());

    // The texture appears after construction and the same parameter now reaches it, so it has to
    // be looked up at each call and not remembered from the start.
    fake.texture = kTexture;
    param.forwardNewTime(1.5, 45);
    param.forwardCleanup();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"tex.newtime", "tex.cleanup"}));
    ASSERT_EQ(fake.newTimes.size(), 1u);
    EXPECT_EQ(fake.newTimes[0].first, kTexture);
    // Time and frame are passed on unchanged, in the order they were given.
    EXPECT_EQ(fake.newTimes[0].second, std::make_pair(1.5, 45));
    EXPECT_EQ(fake.cleanups, std::vector<LWTextureID>{kTexture});
}

TEST_F(TexturedParamTest, NewLayerEventMovesTheTextureIntoTheParameterGroup) {
    struct Case {
        const char *what;
        LWChanGroupID group;
        LWTextureID texture;
        bool moved;
    };
    // The move needs both a group and a texture. If either is null the event does nothing, yet it
    // still answers 1.
    const Case cases[] = {
        {"group and texture", kGroup, kTexture, true},
        {"no group", nullptr, kTexture, false},
        {"no texture", kGroup, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake.envGroups.clear();
        TexturedParam param("a", LWVP_PERCENT, LWVPDT_COLOR, c.group, "p", nullptr);
        fake.texture = c.texture;
        EXPECT_EQ(TexturedParam::paramEvent(param.vparam, &param, LWVPEC_TLAYER_NEW, nullptr), 1);
        if (c.moved) {
            ASSERT_EQ(fake.envGroups.size(), 1u);
            // Only the first case moves anything, so the expected pair can be written with the
            // constants.
            EXPECT_EQ(fake.envGroups[0], std::make_pair(kTexture, kGroup));
        } else {
            EXPECT_TRUE(fake.envGroups.empty());
        }
    }
}

TEST_F(TexturedParamTest, SizeEventWithoutSurfaceAnswersTheUnitBox) {
    TexturedParam param("a", LWVP_PERCENT, LWVPDT_COLOR, kGroup, "p", nullptr);
    // Filling the box with 7 shows that the event overwrites all six entries and does not rely on
    // what the host passed in.
    double box[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ(TexturedParam::paramEvent(param.vparam, &param, LWVPEC_SIZE, box), 1);
    const double unit[6] = {-0.5, 0.5, -0.5, 0.5, -0.5, 0.5};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(box[i], unit[i]) << i;
}

TEST_F(TexturedParamTest, SizeEventWithSurfaceAnswersItsBoundingBox) {
    FakeMesh mesh;
    // On each axis the minimum and maximum come from different points, so no vertex can be left
    // out. In y the values 2, -5 and 0 give -5 to 2, and in z the values 3, 6 and -7 give -7 to 6.
    mesh.points = {{-1, 2, 3}, {4, -5, 6}, {0, 0, -7}};
    mesh.polygons = {{0, 1, 2}};
    mesh.tags = {"Skin"};
    scene.surfaces[kSurface] = {"Skin", nullptr};
    scene.objects = {{"body", {{true, &mesh}}, {kSurface}}};

    TexturedParam param("a", LWVP_PERCENT, LWVPDT_COLOR, kGroup, "p", kSurface);
    double box[6] = {};
    EXPECT_EQ(TexturedParam::paramEvent(param.vparam, &param, LWVPEC_SIZE, box), 1);
    const double expected[6] = {-1, 4, -5, 2, -7, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(box[i], expected[i]) << i;
}

TEST_F(TexturedParamTest, OtherEventsTouchNothingAndAnswerOne) {
    TexturedParam param("a", LWVP_PERCENT, LWVPDT_COLOR, kGroup, "p", kSurface);
    // The group, surface, texture and box are all present, so an event wrongly treated as a new
    // layer or a size request would leave a trace.
    fake.texture = kTexture;
    fake.calls.clear();
    double box[6] = {7, 7, 7, 7, 7, 7};
    // The list must not include LWVPEC_TLAYER_NEW or LWVPEC_SIZE, which have effects of their own.
    // Unknown and negative numbers are answered like the rest.
    for (int event : {0, 1, 3, 4, 5, 6, 8, 100, -1}) {
        EXPECT_EQ(TexturedParam::paramEvent(param.vparam, &param, event, box), 1) << event;
    }
    EXPECT_TRUE(fake.calls.empty());
    for (double v : box)
        EXPECT_EQ(v, 7);
}
