// Channel groups, envelopes and their keys, the channel information walk and
// the surface functions of the stand-in host.
#include <string>
#include <vector>

#include "tests/hostsim/services/params_fixture.h"

using namespace hostsim;

namespace {

// Collects sibling names by handing each handle back to nextGroup until it returns null. A null
// parent lists the top level, and the names come out in the order the groups were made.
std::vector<std::string> groupNames(const LWChannelInfo *chan, LWChanGroupID parent) {
    std::vector<std::string> names;
    for (LWChanGroupID g = chan->nextGroup(parent, nullptr); g; g = chan->nextGroup(parent, g))
        names.push_back(chan->groupName(g));
    return names;
}

TEST_F(ParamsTest, GroupsFormATreeThatTheChannelInfoWalks) {
    LWChanGroupID a = env->createGroup(nullptr, "A");
    LWChanGroupID b = env->createGroup(nullptr, "B");
    LWChanGroupID a1 = env->createGroup(a, "A1");
    LWChanGroupID a2 = env->createGroup(a, "A2");
    LWEnvelopeID e1 = env->create(a1, "One", 0);
    LWEnvelopeID e2 = env->create(a1, "Two", 0);

    EXPECT_EQ(groupNames(chan, nullptr), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(groupNames(chan, a), (std::vector<std::string>{"A1", "A2"}));
    EXPECT_EQ(chan->groupParent(a2), a);
    EXPECT_EQ(chan->groupParent(a), nullptr);
    // Null asks for the group's first channel, and after that each handle leads to the next.
    // Creating an envelope in a1 is enough to give it a channel there under the envelope's name.
    LWChannelID c1 = chan->nextChannel(a1, nullptr);
    LWChannelID c2 = chan->nextChannel(a1, c1);
    EXPECT_STREQ(chan->channelName(c1), "One");
    EXPECT_EQ(chan->channelEnvelope(c1), e1);
    EXPECT_EQ(chan->channelEnvelope(c2), e2);
    EXPECT_EQ(chan->nextChannel(a1, c2), nullptr);
    EXPECT_EQ(chan->channelParent(c2), a1);
    EXPECT_EQ(chan->nextChannel(a2, nullptr), nullptr);

    // A group made under a parent that does not exist is refused.
    EXPECT_EQ(env->createGroup(reinterpret_cast<LWChanGroupID>(e1), "bad"), nullptr);

    // Destroying an envelope takes the channel that showed it.
    env->destroy(e1);
    // c2 was the second channel and is now the first, so its handle has to survive the removal of
    // its neighbour.
    EXPECT_EQ(chan->nextChannel(a1, nullptr), c2);

    // Destroying a group takes its subtree; its handles go dead.
    env->destroyGroup(a);
    EXPECT_EQ(groupNames(chan, nullptr), (std::vector<std::string>{"B"}));
    EXPECT_EQ(chan->groupName(a1), nullptr);
    EXPECT_EQ(chan->channelName(c2), nullptr);
    // Walking a dead group ends at once with null, so a loop over a stale handle runs zero times.
    EXPECT_EQ(chan->nextChannel(a1, nullptr), nullptr);
    // The envelope itself is its owner's and still evaluates.
    env->createKey(e2, 0.0, 4.0);
    // A single key holds its value at other times too: the key at 0.0 gives 4.0 at 1.0.
    EXPECT_EQ(env->evaluate(e2, 1.0), 4.0);
    env->destroy(e2);
    env->destroyGroup(b);
}

TEST_F(ParamsTest, KeysStayInTimeOrderThroughEdits) {
    LWEnvelopeID e = env->create(nullptr, "curve", 0);
    EXPECT_EQ(env->nextKey(e, nullptr), nullptr);
    EXPECT_EQ(env->evaluate(e, 3.0), 0.0) << "an envelope without keys is flat at zero";
    // The later key is made first, so the order checked below can only come from the key times.
    LWEnvKeyframeID late = env->createKey(e, 2.0, 20.0);
    LWEnvKeyframeID early = env->createKey(e, 0.0, 0.0);
    EXPECT_EQ(env->nextKey(e, nullptr), early);
    EXPECT_EQ(env->nextKey(e, early), late);
    // Linear between (0, 0) and (2, 20): a quarter of the way gives 5.
    EXPECT_EQ(env->evaluate(e, 0.5), 5.0);

    // Moving a key past another reorders them; values and times read back.
    double t = 4.0;
    // The key moves from time 0 to 4 and keeps its value 0, which puts it behind the key at 2. Its
    // handle stays valid through the reordering.
    EXPECT_EQ(env->keySet(e, early, LWKEY_TIME, &t), 1);
    EXPECT_EQ(env->nextKey(e, nullptr), late);
    double got = 0.0;
    EXPECT_EQ(env->keyGet(e, early, LWKEY_TIME, &got), 1);
    EXPECT_EQ(got, 4.0);
    // Now between (2, 20) and (4, 0): halfway is 10.
    EXPECT_EQ(env->evaluate(e, 3.0), 10.0);

    env->destroyKey(e, late);
    EXPECT_EQ(env->keyGet(e, late, LWKEY_VALUE, &got), 0) << "a destroyed key is not read";
    // The one key left sits at time 4 with value 0, and its value also holds before it.
    EXPECT_EQ(env->evaluate(e, -1.0), 0.0);

    LWEnvelopeID copy = env->create(nullptr, "copy", 0);
    // The destination comes first. Null means success, and a failure such as the null source below
    // returns something other than null.
    EXPECT_EQ(env->copy(copy, e), nullptr);
    EXPECT_NE(env->nextKey(copy, nullptr), env->nextKey(e, nullptr)) << "keys are copied";
    EXPECT_NE(env->copy(copy, nullptr), nullptr);
    env->destroy(e);
    env->destroy(copy);
}

TEST_F(ParamsTest, SurfacesByNameAndObjectWithTheirValuesAndGroups) {
    Surface &skin = scene.addSurface("Skin", "Body");
    Surface &cloth = scene.addSurface("Cloth", "Body");
    Surface &other = scene.addSurface("Skin", "Head");
    skin.smoothingAngle = 0.5;

    // The list ends with a null entry and keeps the order of adding. Without a match the result is
    // null, not an empty list, so callers must test the pointer before indexing.
    LWSurfaceID *list = surf->byObject("Body");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], skin.id());
    EXPECT_EQ(list[1], cloth.id());
    EXPECT_EQ(list[2], nullptr);
    EXPECT_EQ(surf->byObject("Nobody"), nullptr);
    EXPECT_EQ(surf->byObject(nullptr), nullptr);

    // A null object name matches surfaces of every object, so Head's Skin follows Body's.
    LWSurfaceID *skins = surf->byName("Skin", nullptr);
    ASSERT_NE(skins, nullptr);
    EXPECT_EQ(skins[1], other.id());
    EXPECT_EQ(surf->byName("Skin", "Head")[0], other.id());

    EXPECT_EQ(surf->first(), skin.id());
    // This walk crosses objects: Cloth of Body leads on to Skin of Head.
    EXPECT_EQ(surf->next(cloth.id()), other.id());
    EXPECT_EQ(surf->next(other.id()), nullptr);
    EXPECT_STREQ(surf->sceneObject(other.id()), "Head");

    ASSERT_NE(surf->getFlt(skin.id(), SURF_SMAN), nullptr);
    // getFlt answers with a pointer, so null can say that there is no value, which a plain number
    // could not.
    EXPECT_EQ(*surf->getFlt(skin.id(), SURF_SMAN), 0.5);
    EXPECT_EQ(surf->getFlt(cloth.id(), SURF_SMAN), nullptr) << "no smoothing angle, no value";
    EXPECT_EQ(surf->getFlt(skin.id(), "NoSuchChannel"), nullptr);
    EXPECT_EQ(surf->getFlt(reinterpret_cast<LWSurfaceID>(&scene), SURF_SMAN), nullptr);
    EXPECT_EQ(surf->getInt(skin.id(), "Smoothing"), 1);

    // The surface's group is made once, on demand, at the top level.
    LWChanGroupID g = surf->chanGrp(skin.id());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(surf->chanGrp(skin.id()), g);
    EXPECT_STREQ(chan->groupName(g), "Skin");
    EXPECT_EQ(chan->nextGroup(nullptr, nullptr), g);
}

TEST_F(ParamsTest, SceneObjectsByIndexWithTheirLayerMeshes) {
    Object &box = scene.addObject("Box");
    box.filename = "objects/box.obj";
    box.mesh().basePositions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    box.mesh().polygons.emplace_back();
    box.mesh().polygons.back().vertices = {0, 1, 2};
    box.mesh().polygons.back().surface = "Skin";
    scene.addObject("Empty");

    // Valid indices are 0 and 1, so 2 and -1 below probe just outside both ends.
    EXPECT_EQ(objects->numObjects(), 2);
    EXPECT_STREQ(objects->userName(0), "Box");
    EXPECT_STREQ(objects->filename(0), "objects/box.obj");
    EXPECT_EQ(objects->filename(1), nullptr);
    EXPECT_EQ(objects->userName(2), nullptr);
    EXPECT_EQ(objects->userName(-1), nullptr);
    EXPECT_EQ(objects->maxLayers(0), 1);
    EXPECT_EQ(objects->layerExists(0, 1), 0);
    EXPECT_EQ(objects->layerMesh(0, 1), nullptr);
    // Layers count from 0: with a maximum of 1, layer 0 is the only one.
    LWMeshInfoID mesh = objects->layerMesh(0, 0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->numPolygons(mesh), 1);
    // The caller releases the mesh info through its own function pointer, which takes the mesh as
    // its argument.
    mesh->destroy(mesh);
}

} // namespace
