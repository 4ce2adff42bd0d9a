// Handle look-ups: a destroyed record is not found again, a record of
// another kind at a handle is not taken for the one asked for, and a new
// world is not answered from an old one's records.
#include "tests/hostsim/services/params_fixture.h"

using namespace hostsim;

TEST_F(ParamsTest, LookupsFollowEveryCreateAndDestroy) {
    ParamWorld &world = *scene.params;
    VParam *kept = world.createVParam(LWVP_FLOAT, LWVPDT_NOTXTR);
    VParam *doomed = world.createVParam(LWVP_FLOAT, LWVPDT_NOTXTR);
    for (int twice = 0; twice < 2; ++twice) {
        EXPECT_EQ(world.find<VParam>(kept), kept);
        EXPECT_EQ(world.find<VParam>(doomed), doomed);
        EXPECT_EQ(world.find<Texture>(kept), nullptr) << "a parameter is not a texture";
    }
    world.destroyVParam(doomed);
    EXPECT_EQ(world.find<VParam>(doomed), nullptr);
    EXPECT_EQ(world.find<VParam>(kept), kept);

    // A new record may get the old one's address: the answer is the live one.
    VParam *fresh = world.createVParam(LWVP_FLOAT, LWVPDT_NOTXTR);
    EXPECT_EQ(world.find<VParam>(fresh), fresh);

    // Another world knows none of this world's handles.
    ParamWorld other;
    EXPECT_EQ(other.find<VParam>(kept), nullptr);
    EXPECT_EQ(world.find<VParam>(kept), kept);
}
