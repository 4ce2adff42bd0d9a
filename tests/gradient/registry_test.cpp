// Registration of the extra gradient inputs with the host: once per loaded
// module, retried while the host has no texture services, undone at unload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gradient/input_table.h"
#include "gradient/registry.h"
#include "hostsim/services/host.h"
#include "tests/support/fake_param_services.h"
#include "tests/support/paramlib_state.h"

using hostsim::Host;
using ondle::gradientInputRegistry;
using ondle::gradientTextureContext;

namespace {

// The registry is a global that outlives each test, while the host and fake are rebuilt for every
// one. Setup therefore offers the fake's functions to the new host and resets the parameter
// library's state before a test asks for anything.
struct RegistryTest : ::testing::Test {
    Host host;
    FakeParamServices fake;
    RegistryTest() {
        fake.offerTo(host);
        resetParamLibState();
    }
    // Forgets the context without destroying it, which needs no services and so also works after a
    // test that withheld them. A pointer left here would make the next test's first request return
    // a context its own fake never created.
    ~RegistryTest() override { gradientInputRegistry.textureContext.store(nullptr); }
};

} // namespace

TEST_F(RegistryTest, FirstRequestAddsTheThirtySixInputsInTableOrder) {
    const LWTxtrContextID context = gradientTextureContext();
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(fake.contextFuncs.size(), 1u);
    EXPECT_EQ(fake.contextFuncs[0].paramEvaluate, ondle::gradientParamFuncs.paramEvaluate);
    EXPECT_EQ(fake.contextFuncs[0].paramTime, ondle::gradientParamFuncs.paramTime);
    EXPECT_EQ(fake.contextFuncs[0].paramCleanup, ondle::gradientParamFuncs.paramCleanup);

    // Stops the test on a mismatch, because front(), back() and the loop below index this list.
    // The table has a 37th, all-zero row that ends it, and 36 entries show that it was not passed
    // to the host.
    ASSERT_EQ(fake.addedParams.size(), 36u);
    EXPECT_EQ(fake.addedParams.front().name, "Bump");
    EXPECT_EQ(fake.addedParams.back().name, "Half Occlusion (Very High)");
    for (size_t i = 0; i < 36; ++i) {
        const auto &added = fake.addedParams[i];
        const LWTxtrParamDesc &row = ondle::GradientInputTable[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(added.context, context);
        EXPECT_EQ(added.name, row.name);
        EXPECT_EQ(added.desc.start, row.start);
        EXPECT_EQ(added.desc.end, row.end);
        EXPECT_EQ(added.desc.type, row.type);
        EXPECT_EQ(added.desc.flags, row.flags);
        EXPECT_EQ(added.desc.itemType, row.itemType);
        EXPECT_EQ(added.desc.itemID, nullptr);
        EXPECT_EQ(added.desc.itemName, nullptr);
    }
}

TEST_F(RegistryTest, LaterRequestsReturnTheSameContextWithoutRegisteringAgain) {
    const LWTxtrContextID first = gradientTextureContext();
    const LWTxtrContextID second = gradientTextureContext();
    EXPECT_EQ(first, second);
    // Registering twice would give 2 contexts and 72 parameters here.
    EXPECT_EQ(fake.count("tex.contextCreate"), 1);
    EXPECT_EQ(fake.count("tex.contextAddParam"), 36);
}

TEST_F(RegistryTest, HostServicesComeFirstThenTheTextureServicesAreFetchedAgain) {
    gradientTextureContext();
    std::vector<std::string> names;
    for (const auto &r : host.requests())
        names.push_back(r.name);
    // Counts every service request made by one first registration, so adding or dropping a lookup
    // changes this number.
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(names.front(), "LW Item Info 3");
    EXPECT_EQ(names.back(), "Texture Functions 3");
    EXPECT_EQ(host.requests().back().useMode, 0);
}

TEST_F(RegistryTest, MissingTextureServicesAreRetriedAtTheNextRequest) {
    host.withhold(LWTEXTUREFUNCS_GLOBAL);
    EXPECT_EQ(gradientTextureContext(), nullptr);
    EXPECT_EQ(gradientTextureContext(), nullptr);
    EXPECT_EQ(gradientInputRegistry.textureContext.load(), nullptr);
    // The failed attempts must leave nothing half registered: no context is created, no parameter
    // is added, and the stored pointer stays null. That null is what lets the request after
    // restore() try again.
    EXPECT_TRUE(fake.calls.empty());

    host.restore(LWTEXTUREFUNCS_GLOBAL);
    const LWTxtrContextID context = gradientTextureContext();
    EXPECT_NE(context, nullptr);
    EXPECT_EQ(gradientTextureContext(), context);
    EXPECT_EQ(fake.count("tex.contextCreate"), 1);
    EXPECT_EQ(fake.count("tex.contextAddParam"), 36);
}

TEST_F(RegistryTest, UnregisterDestroysTheContextThroughFreshlyFetchedServices) {
    const LWTxtrContextID context = gradientTextureContext();
    // Drops the requests made while registering, so the count of 1 below belongs to the
    // unregistering alone.
    host.clearRequests();
    gradientInputRegistry.unregisterInputs();
    EXPECT_EQ(host.requestCount(LWTEXTUREFUNCS_GLOBAL), 1);
    ASSERT_EQ(fake.destroyedContexts.size(), 1u);
    EXPECT_EQ(fake.destroyedContexts[0], context);

    // Nothing registered: nothing asked, nothing destroyed.
    host.clearRequests();
    gradientInputRegistry.unregisterInputs();
    EXPECT_TRUE(host.requests().empty());
    // The list of destroyed contexts was not cleared, so it still holds the one from the first
    // call; a second destroy would make it 2.
    EXPECT_EQ(fake.destroyedContexts.size(), 1u);
}

TEST_F(RegistryTest, UnregisterWithoutTextureServicesDestroysNothing) {
    gradientTextureContext();
    // Withheld only after registering, so a context exists but the function that destroys it
    // cannot be fetched.
    host.withhold(LWTEXTUREFUNCS_GLOBAL);
    gradientInputRegistry.unregisterInputs();
    EXPECT_TRUE(fake.destroyedContexts.empty());
}
