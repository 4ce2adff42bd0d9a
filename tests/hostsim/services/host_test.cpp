// The current host: a new host replaces the current one for as long as it
// lives, and its end hands back the one it replaced, never one that ended.
#include "hostsim/services/host.h"

#include <gtest/gtest.h>

#include <memory>

using namespace hostsim;

TEST(Host, ANestedHostHandsBackTheOneItReplaced) {
    Host *const before = Host::current();
    {
        Host outer;
        EXPECT_EQ(Host::current(), &outer);
        {
            Host inner;
            EXPECT_EQ(Host::current(), &inner);
        }
        EXPECT_EQ(Host::current(), &outer);
        EXPECT_NE(Host::globalService("LW Item Info 3", 0), nullptr);
    }
    EXPECT_EQ(Host::current(), before);
}

TEST(Host, AHostThatEndsOutOfTurnIsNeverHandedBack) {
    Host *const before = Host::current();
    auto first = std::make_unique<Host>();
    auto second = std::make_unique<Host>();
    auto third = std::make_unique<Host>();
    second.reset(); // replaced, and ends before the hosts that replaced it
    EXPECT_EQ(Host::current(), third.get());
    third.reset();
    EXPECT_EQ(Host::current(), first.get());
    first.reset();
    EXPECT_EQ(Host::current(), before);
}
