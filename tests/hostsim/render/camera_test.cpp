// The render camera: rays through the image follow the camera item.
#include <gtest/gtest.h>

#include <cmath>

#include "hostsim/render/camera.h"

using namespace hostsim;

TEST(RenderCamera, RaysThroughTheImageFollowTheCameraItem) {
    Camera camera;
    camera.motion.position = {1, 2, 3};
    camera.fovYDegrees = 90.0;
    PinholeCamera straight(camera, 0.0, 200, 100);
    Vec3 o, d;
    straight.ray(100, 50, o, d); // centre: along +z
    EXPECT_EQ(o, (Vec3{1, 2, 3}));
    EXPECT_NEAR(d[2], 1.0, 1e-12);
    straight.ray(100, 0, o, d); // top edge: 45 degrees up
    EXPECT_NEAR(d[1], std::sqrt(0.5), 1e-12);
    straight.ray(200, 50, o, d); // right edge: twice as wide as high
    EXPECT_NEAR(d[0] / d[2], 2.0, 1e-12);
    EXPECT_NEAR(straight.pixelAngle(), 2.0 / 100, 1e-12);

    camera.motion.rotation = {90, 0, 0}; // heading 90: forward is +x
    PinholeCamera turned(camera, 0.0, 200, 100);
    turned.ray(100, 50, o, d);
    EXPECT_NEAR(d[0], 1.0, 1e-12);
}

