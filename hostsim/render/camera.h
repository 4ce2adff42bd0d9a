// Cameras of the renderer: the pinhole camera of a scene's camera item, and
// the UV baking camera that turns every texel of an object's UV layout into
// a spot on the polygon under it (the texels of that layout: uv_layout.h).
#ifndef HOSTSIM_RENDER_CAMERA_H
#define HOSTSIM_RENDER_CAMERA_H

#include "hostsim/render/uv_layout.h"
#include "hostsim/scene/scene.h"

namespace hostsim {

// Looks along the camera item's forward (+z) axis, +y up, with the item's
// vertical field of view; pixel rows run from the top of the image down.
class PinholeCamera {
public:
    PinholeCamera(const Camera &camera, double time, int width, int height);
    // The ray through a point of the image, in pixels (x + 0.5 is a pixel centre).
    void ray(double px, double py, Vec3 &origin, Vec3 &direction) const;
    // Width of one pixel at unit distance, for the spot size.
    double pixelAngle() const { return pixelAngle_; }

private:
    Vec3 origin_;
    Mat3 worldFromCamera_;
    double tanHalf_, aspect_, pixelAngle_;
    int width_, height_;
};

} // namespace hostsim

#endif
