/*
 * Supplies the 3x3 matrix arithmetic for item motion and the scene's adding and finding of items
 * and surfaces. Matrices are stored row by row and multiply column vectors, so in mul(a, b) the
 * right-hand b acts first. The scene owns its entries through unique_ptr, so a reference from an
 * add method stays valid while the lists grow. Look-ups walk these lists in order and return the
 * first match or null.
 */
#include "hostsim/scene/scene.h"

#include <cmath>

namespace hostsim {

Mat3 identityMat3() {
    return {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

Mat3 mul(const Mat3 &a, const Mat3 &b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    return r;
}

// Divides the transposed cofactors by the determinant. For a diagonal of 2, 4, 5, A is 20, det is
// 40 and the first entry becomes 0.5. A determinant of exactly 0, as from a zero scale, gives the
// identity.
Mat3 inverse(const Mat3 &m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
                 i = m[8];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    if (det == 0.0)
        return identityMat3();
    const double s = 1.0 / det;
    return {A * s, -(b * i - c * h) * s, (b * f - c * e) * s,
            B * s, (a * i - c * g) * s,  -(a * f - c * d) * s,
            C * s, -(a * h - b * g) * s, (a * e - b * d) * s};
}

// deg[0] turns about Y, deg[1] about X and deg[2] about Z, and the Z turn acts first. With 90, 0,
// 0 the Z axis lands on X.
Mat3 rotationXYZ(const Vec3 &deg) {
    const double k = 3.14159265358979323846 / 180.0;
    const double h = deg[0] * k, p = deg[1] * k, b = deg[2] * k;
    const Mat3 ry = {std::cos(h), 0, std::sin(h), 0, 1, 0, -std::sin(h), 0, std::cos(h)};
    const Mat3 rx = {1, 0, 0, 0, std::cos(p), -std::sin(p), 0, std::sin(p), std::cos(p)};
    const Mat3 rz = {std::cos(b), -std::sin(b), 0, std::sin(b), std::cos(b), 0, 0, 0, 1};
    return mul(ry, mul(rx, rz));
}

Vec3 Motion::positionAt(double time) const {
    return {position[0] + velocity[0] * time, position[1] + velocity[1] * time,
            position[2] + velocity[2] * time};
}

Mat3 Motion::rotationMatrix() const {
    return rotationXYZ(rotation);
}

// Scales along the object's own axes, then rotates; position is not included.
Mat3 Motion::objectToWorld() const {
    const Mat3 s = {scale[0], 0, 0, 0, scale[1], 0, 0, 0, scale[2]};
    return mul(rotationMatrix(), s);
}

Mat3 Motion::worldToObject() const {
    return inverse(objectToWorld());
}

bool Mesh::hasUVs() const {
    for (const Polygon &p : polygons)
        if (!p.uvs.empty())
            return true;
    return false;
}

Object &Scene::addObject(const std::string &name) {
    objects.push_back(std::make_unique<Object>());
    objects.back()->name = name;
    // A new object starts with one layer.
    objects.back()->layers.emplace_back();
    return *objects.back();
}

Light &Scene::addLight(const std::string &name, int lightType) {
    lights.push_back(std::make_unique<Light>());
    lights.back()->name = name;
    lights.back()->lightType = lightType;
    return *lights.back();
}

Camera &Scene::addCamera(const std::string &name) {
    cameras.push_back(std::make_unique<Camera>());
    cameras.back()->name = name;
    return *cameras.back();
}

Surface &Scene::addSurface(const std::string &name, const std::string &objectName) {
    surfaces.push_back(std::make_unique<Surface>());
    surfaces.back()->name = name;
    surfaces.back()->objectName = objectName;
    return *surfaces.back();
}

Object *Scene::objectByName(const std::string &name) {
    for (auto &o : objects)
        if (o->name == name)
            return o.get();
    return nullptr;
}

Surface *Scene::surfaceByName(const std::string &name, const std::string &objectName) {
    // An empty objectName accepts the surface of any object.
    for (auto &s : surfaces)
        if (s->name == name && (objectName.empty() || s->objectName == objectName))
            return s.get();
    return nullptr;
}

// An object's bones are tried right after the object itself.
Item *Scene::findItem(LWItemID id) {
    for (auto &o : objects) {
        if (o->id() == id)
            return o.get();
        for (auto &b : o->bones)
            if (b->id() == id)
                return b.get();
    }
    for (auto &l : lights)
        if (l->id() == id)
            return l.get();
    for (auto &c : cameras)
        if (c->id() == id)
            return c.get();
    return nullptr;
}

} // namespace hostsim
