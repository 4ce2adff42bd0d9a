// Cameras of the renderer: the pinhole camera of a scene's camera item, and
// the UV baking camera that turns every texel of an object's UV layout into
// a spot on the polygon under it.
#ifndef HOSTSIM_RENDER_CAMERA_H
#define HOSTSIM_RENDER_CAMERA_H

#include <vector>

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

// A texel covered by a polygon of the UV layout: the texel centre's
// barycentric coordinates in one fan triangle of the polygon (vertices 0,
// triangle + 1 and triangle + 2). Kept without a list of its own, since a
// large map has millions of them.
struct UVTexel {
    int x = 0, y = 0;
    int polygon = -1;
    int triangle = 0;
    double b0 = 0, b1 = 0, b2 = 0;

    // The weights on the polygon's vertices, one per vertex (in place, so a
    // loop over texels reuses one list).
    void weightsInto(std::vector<double> &weights, std::size_t polygonSize) const;
};

// Every texel of a size x size map whose centre lies in a polygon of the
// mesh's UV layout, (u, v) = (0, 0) at the bottom left of the image. Where
// polygons overlap in UV the later one wins. Polygons without UVs are skipped.
std::vector<UVTexel> rasterizeUVLayout(const Mesh &mesh, int size);

} // namespace hostsim

#endif
