// Keyed numbers of scene files and the host's posing of a scene at a time.
#include <gtest/gtest.h>

#include <cstring>

#include "hostsim/io/json_scene.h"
#include "hostsim/scene/animation.h"
#include "hostsim/scene/deformers.h"
#include "hostsim/scene/mesh_builders.h"

using namespace hostsim;

namespace {

// Key times are in the unit that poseAt takes, not in frames as in a scene file. The caller owns
// the envelope and moves it into the animation.
std::unique_ptr<Envelope> curve(std::initializer_list<std::pair<double, double>> keys) {
    auto e = std::make_unique<Envelope>();
    for (const auto &k : keys)
        e->addKey(k.first, k.second);
    return e;
}

// Stricter than ==: 0.0 and -0.0 count as different here. The sizes are compared first, so memcmp
// cannot read past the shorter list.
bool sameBits(const std::vector<Vec3f> &a, const std::vector<Vec3f> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

} // namespace

TEST(SceneAnimation, NumbersGivenAsKeysKeepTheirKeysAndStartAtTheFirst) {
    const SceneSettings s = parseSceneText(R"({
  "fps": 12, "frame": 6,
  "camera": { "rotation": [0, [ { "frame": 0, "value": 10 }, { "frame": 12, "value": 20 } ], 0] },
  "lights": [ { "intensity": [ { "frame": 0, "value": 0.5 }, { "frame": 2.5, "value": 2 } ] } ],
  "objects": [ { "name": "A", "mesh": "a.obj",
                 "position": [1, [ { "frame": -3, "value": 4 } ], 2],
                 "deformed": { "deformer": "bend",
                               "angle": [ { "frame": 0, "value": 0 }, { "frame": 24, "value": 90 } ] } } ],
  "surfaces": [ { "name": "S", "object": "A", "shaders": [ { "server": "X",
                  "percentage": [ { "frame": 1, "value": 25 }, { "frame": 2, "value": 75 } ] } ] } ]
})",
                                           "f.json", ".");
    EXPECT_DOUBLE_EQ(s.fps, 12);
    // 6 frames / 12 fps = 0.5 s.
    EXPECT_DOUBLE_EQ(s.time, 0.5); // frame / fps when no time is given
    // The plain field holds the first key's value, not the value at the scene's time: frame 6 lies
    // halfway between the keys 10 and 20, yet 10 is expected.
    EXPECT_DOUBLE_EQ(s.camera.rotation[1], 10);
    ASSERT_EQ(s.camera.rotationKeys[1].size(), 2u);
    EXPECT_TRUE(s.camera.rotationKeys[0].empty());
    EXPECT_DOUBLE_EQ(s.lights[0].intensity, 0.5);
    ASSERT_EQ(s.lights[0].intensityKeys.size(), 2u);
    EXPECT_DOUBLE_EQ(s.lights[0].intensityKeys[1].frame, 2.5);
    const ObjectSettings &o = s.objects[0];
    // Keys and plain numbers may be mixed in one vector. The y component takes its only key's
    // value, 4, although that key sits at frame -3.
    EXPECT_EQ(o.position, (Vec3{1, 4, 2}));
    ASSERT_EQ(o.positionKeys[1].size(), 1u);
    EXPECT_DOUBLE_EQ(o.positionKeys[1][0].frame, -3);
    EXPECT_TRUE(o.positionKeys[0].empty() && o.positionKeys[2].empty());
    EXPECT_DOUBLE_EQ(o.deformed->angle, 0);
    EXPECT_EQ(o.deformed->angleKeys.size(), 2u);
    const ShaderSettings &sh = s.surfaces[0].shaders[0];
    // The first key counts even when it is not at frame 0: this one is at frame 1.
    EXPECT_DOUBLE_EQ(*sh.percentage, 25);
    ASSERT_EQ(sh.percentageKeys.size(), 2u);
    EXPECT_DOUBLE_EQ(sh.percentageKeys[1].value, 75);

    // Without keys or a rate, as before: 24 frames a second, given times kept.
    const SceneSettings plain = parseSceneText(R"({ "time": 2, "frame": 6 })", "f.json", ".");
    EXPECT_DOUBLE_EQ(plain.fps, 24);
    // A given time wins over the frame, which would make 6 / 24 = 0.25 s.
    EXPECT_DOUBLE_EQ(plain.time, 2);
}

TEST(SceneAnimation, PosingWritesEveryCurveAtTheTimeAndRemakesTheDeformation) {
    Scene scene;
    Light &light = scene.addLight("Key", 0);
    Object &object = scene.addObject("Strip");
    object.mesh() = makeGrid(8, 2, 0.5);
    SceneAnimation animation;
    // The animation gets the field's address and writes through it on each pose, so the light and
    // the object must stay in place while it is used.
    animation.animate(&light.intensity, curve({{1.0, 0.0}, {2.0, 4.0}}));
    // A single key holds at every time, so z is -1 in all the cases below.
    animation.animate(&object.motion.position[2], curve({{0.0, -1.0}}));
    // The curve is in degrees while bend() takes radians, hence the conversion in the loop below.
    animation.animateDeformation(object, bend, curve({{0.0, 0.0}, {2.0, 90.0}}));
    ASSERT_FALSE(animation.empty());

    struct Case {
        double time;
        double intensity;
        double degrees; // the bend a constant angle would give
    };
    // The angle runs from 0 to 90 over two seconds, so 0.5 s gives 90 * 0.5 / 2 = 22.5. The light
    // runs from 0 to 4 between 1 s and 2 s, so 1.5 s gives 2.
    const Case cases[] = {
        {0.5, 0.0, 22.5}, // before the light's first key: its value
        {1.0, 0.0, 45.0},
        {1.5, 2.0, 67.5}, // between keys: linear
        {3.0, 4.0, 90.0}, // after the last key: its value
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time);
        animation.poseAt(scene, c.time, 7);
        EXPECT_EQ(scene.time, c.time);
        EXPECT_EQ(scene.frame, 7);
        EXPECT_DOUBLE_EQ(light.intensity, c.intensity);
        EXPECT_EQ(object.motion.position, (Vec3{0, 0, -1}));
        // The copy already carries the pose being tested. Bending it again must give the same
        // bits, which holds only if bend() starts from basePositions and does not add to the
        // earlier deformation.
        Mesh constant = object.mesh();
        bend(constant, c.degrees * 3.14159265358979323846 / 180.0);
        EXPECT_TRUE(sameBits(object.mesh().otherPositions, constant.otherPositions));
        // Without this, the comparison above would also pass if neither mesh had been bent.
        EXPECT_FALSE(sameBits(object.mesh().otherPositions, object.mesh().basePositions));
    }
}
