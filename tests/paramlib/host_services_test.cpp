// When and how often the parameter library asks the host for its services.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/services.h"
#include "hostsim/services/host.h"
#include "paramlib/host_services.h"
#include "tests/support/paramlib_state.h"

using hostsim::Host;

namespace {

// Compares the simulated host's request log, name by name and in order, with what the library
// should have asked for. acquireHostServices asks for the ten names here and acquireParamServices
// for four of them; each is called several times, to show when a non-null answer ends the asking.
// Since the library keeps its pointers in globals, a test sets up its host and resets that state
// before the first acquire call.
const std::vector<std::string> kTenServices = {
    "LW Item Info 3",  "LW Light Info 3", "LW Object Info 4",    "Texture Functions 3",
    "LW Image List 3", "LWVParmFuncs 2",  "Animation Envelopes", "Surface Functions 2",
    "Channel Info 2",  "Scene Objects 4"};

// These names also stand in kTenServices, so withholding the ten in SparseHost covers them too.
const std::vector<std::string> kFourServices = {"LWVParmFuncs 2", "Animation Envelopes",
                                                "Texture Functions 3", "Channel Info 2"};

// A host that answers only the named services, with a table of its own.
struct SparseHost {
    Host host;
    // Only the address counts: each answered name gets this same pointer, so it tells an answer
    // from null but not one service from another.
    char table[64] = {};

    explicit SparseHost(const std::vector<std::string> &answered) {
        // Withholding all ten first keeps the host's default answers out of the result; only the
        // names passed in are then restored and offered.
        for (const std::string &name : kTenServices)
            host.withhold(name);
        for (const std::string &name : answered) {
            host.restore(name);
            host.offer(name, table);
        }
        resetParamLibState();
    }

    std::vector<std::string> requestNames() const {
        std::vector<std::string> names;
        for (const auto &r : host.requests()) {
            // EXPECT does not stop the loop, so a wrong use mode is reported and the name is still
            // collected.
            EXPECT_EQ(r.useMode, 0) << r.name;
            names.push_back(r.name);
        }
        return names;
    }
};

// Repeats the list in whole rounds: {A, B} twice gives A, B, A, B, the order in which repeated
// acquire calls log their requests.
std::vector<std::string> repeated(const std::vector<std::string> &names, int times) {
    std::vector<std::string> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), names.begin(), names.end());
    return out;
}

} // namespace

TEST(HostServices, OneAnsweredServiceMeansTheTenAreAskedForOnce) {
    SparseHost h({"LW Item Info 3"});
    for (int i = 0; i < 4; ++i)
        ondle::acquireHostServices();
    EXPECT_EQ(h.requestNames(), kTenServices);
    EXPECT_EQ(ondle::get(ondle::hostServices.itemInfo),
              reinterpret_cast<const LWItemInfo *>(h.table));
    EXPECT_EQ(ondle::get(ondle::hostServices.sceneObjects), nullptr);
}

TEST(HostServices, NoAnsweredServiceMeansTheTenAreAskedForAtEveryCall) {
    SparseHost h({});
    for (int i = 0; i < 3; ++i)
        ondle::acquireHostServices();
    EXPECT_EQ(h.requestNames(), repeated(kTenServices, 3));

    // Once the host answers, the asking stops.
    h.host.restore("Scene Objects 4");
    h.host.offer("Scene Objects 4", h.table);
    // This call makes the fourth round of ten and finds one service; the next asks nothing, so
    // five calls leave 40 requests.
    ondle::acquireHostServices();
    ondle::acquireHostServices();
    EXPECT_EQ(h.requestNames(), repeated(kTenServices, 4));
    EXPECT_EQ(ondle::get(ondle::hostServices.sceneObjects),
              reinterpret_cast<const LWSceneObjects *>(h.table));
}

TEST(HostServices, EveryServiceLandsInItsOwnMember) {
    Host host;
    resetParamLibState();
    // A separate buffer for each name gives distinct addresses, so two swapped members would show
    // up.
    std::vector<std::vector<char>> tables(kTenServices.size(), std::vector<char>(8));
    for (size_t i = 0; i < kTenServices.size(); ++i)
        host.offer(kTenServices[i], tables[i].data());
    ondle::acquireHostServices();
    const ondle::HostServices &s = ondle::hostServices;
    // Must list the members in the order of kTenServices, as the loop below pairs them by index.
    const void *members[] = {ondle::get(s.itemInfo),      ondle::get(s.lightInfo),
                             ondle::get(s.objectInfo),    ondle::get(s.textureFuncs),
                             ondle::get(s.imageList),     ondle::get(s.vparmFuncs),
                             ondle::get(s.envelopeFuncs), ondle::get(s.surfaceFuncs),
                             ondle::get(s.channelInfo),   ondle::get(s.sceneObjects)};
    for (size_t i = 0; i < kTenServices.size(); ++i)
        EXPECT_EQ(members[i], tables[i].data()) << kTenServices[i];
}

TEST(ParamServices, AskedForOnceWhenAnyOfTheFirstThreeIsAnswered) {
    for (const char *answered : {"LWVParmFuncs 2", "Animation Envelopes", "Texture Functions 3"}) {
        SCOPED_TRACE(answered);
        SparseHost h({answered});
        ondle::acquireParamServices();
        ondle::acquireParamServices();
        EXPECT_EQ(h.requestNames(), kFourServices);
    }
}

TEST(ParamServices, ChannelInfoAloneDoesNotStopTheAsking) {
    SparseHost h({"Channel Info 2"});
    ondle::acquireParamServices();
    ondle::acquireParamServices();
    EXPECT_EQ(h.requestNames(), repeated(kFourServices, 2));
    // The pointer is kept although it does not count towards stopping.
    EXPECT_NE(ondle::get(ondle::paramServices.channelInfo), nullptr);
}

TEST(HostServices, NoGlobalFunctionAsksNothingAndKeepsNull) {
    Host host;
    // Null leaves the library no function to ask through, so neither acquire call reaches the
    // host.
    resetParamLibState(nullptr);
    ondle::acquireHostServices();
    ondle::acquireParamServices();
    EXPECT_TRUE(host.requests().empty());
    EXPECT_EQ(ondle::get(ondle::hostServices.itemInfo), nullptr);
}
