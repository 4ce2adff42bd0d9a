// Builds the shader access record that the host hands to a surface's shaders
// for one spot on a polygon of an object, as the renderer does for every
// camera ray hit and the UV baker for every texel.
//
// The builder is made once per object and render time: it keeps the
// deformed-pose face normals and the point-to-polygon lists of the object's
// mesh (layer 0), so that each spot costs only its own polygon's
// neighbourhood. It is immutable after construction and may be used from
// several threads at once.
//
// What a spot gets, all from the deformed ("other") positions, which are the
// ones rendered:
// - oPos: the weighted sum of the polygon's points; wPos = wXfrm oPos + the
//   object's position at `time`;
// - gNorm: the polygon's unit face normal (Newell's method) in world space;
// - wNorm0 = wNorm: the host's own smooth normal, the weighted vertex
//   normals of the polygon, where a vertex normal sums the unit face normals
//   of the polygons at that point whose angle with this polygon's face normal
//   is at most the surface's "SmoothingAngle" (flat without one), each once
//   or by the polygon's angle at the point as the object's NormalRule says,
//   in world space and unit length. A polygon with normals of its own from
//   the mesh file uses those instead (unless the rule ignores them), carried
//   into a deformed pose by the turn of the computed normal beside them;
// - verts / weights / vertsWPos: the polygon's points (all of them for up to
//   four, else the four with the largest weights) with their weights and
//   world positions; unused slots are null with weight 0;
// - oXfrm = the object's world-to-object transform, wXfrm = object-to-world,
//   rows first; normals go to world space by the transpose of oXfrm;
// - raySource, rayLength = |wPos - raySource|, cosine = the cosine between
//   the ray's reverse direction and wNorm, spotSize, sx, sy;
// - polygon = the polygon's handle, polNum = its index, objID = the object;
// - color, diffuse, specular, roughness from the surface (when given); every
//   other field zero, ray functions null (the renderer sets its own).
#ifndef HOSTSIM_RENDER_SPOT_BUILDER_H
#define HOSTSIM_RENDER_SPOT_BUILDER_H

#include <memory>
#include <vector>

#include "host/shader_access.h"
#include "hostsim/scene/scene.h"

namespace hostsim {

class CornerAngles;
class CornerNormals;

struct SpotRequest {
    int polygon = 0;                   // index in the object's mesh (layer 0)
    std::vector<double> vertexWeights; // one per vertex of the polygon, summing to 1
    Vec3 raySource{0, 0, 0};           // world space
    double spotSize = 0.001;
    int sx = 0, sy = 0;
    // false: raySource, rayLength and cosine are left at zero, for a caller
    // that sets them itself (a bake's camera), which spares their arithmetic.
    bool fromRay = true;
};

class SpotBuilder {
public:
    // `surface` gives the smoothing angle and the base colours; it may be
    // null. Throws std::out_of_range for a polygon with a point out of range.
    SpotBuilder(const Object &object, const Surface *surface, double time = 0.0);
    ~SpotBuilder();

    // Fills a zeroed record for the spot. Throws std::out_of_range for a
    // polygon index outside the mesh or a weight count that does not match
    // the polygon's size.
    LWShaderAccess build(const SpotRequest &request) const;

    // The weights on a polygon's vertices of the point with barycentric
    // coordinates (u, v) in fan triangle `triangle` (vertices 0, triangle + 1,
    // triangle + 2): 1 - u - v on vertex 0, u on vertex triangle + 1, v on
    // vertex triangle + 2.
    static std::vector<double> fanWeights(int polygonSize, int triangle, double u, double v);

    const Object &object() const { return object_; }
    // Unit face normal of a polygon in object space (deformed pose).
    const Vec3 &faceNormal(int polygon) const { return faceNormals_.at(polygon); }
    // The host's smooth normal at a polygon's vertex, object space, unit.
    Vec3 vertexNormal(int polygon, int vertex) const;
    // Makes vertexNormal read its own polygons' corners from a table of
    // the object's mesh (made from this builder among others) instead of
    // summing the neighbours again; the values are the same. Call it before
    // the builder is shared among threads; the table must outlive its use.
    void useCornerNormals(const CornerNormals *table) { corners_ = table; }

private:
    // The computed normal at a polygon's vertex from one pose's face normals,
    // each face once, or weighted by that pose's corner angles.
    Vec3 plainSum(const std::vector<Vec3> &faceNormals, int polygon, int vertex) const;
    Vec3 summedNormal(const std::vector<Vec3> &faceNormals, const CornerAngles *angles, int polygon,
                      int vertex) const;

    const Object &object_;
    const Surface *surface_;
    double cosLimit_;
    Mat3 objectToWorld_, worldToObject_;
    Mat3 normalToWorld_; // normals follow the inverse transpose of objectToWorld_
    Vec3 position_;
    std::vector<Vec3> faceNormals_;
    std::vector<Vec3> worldFaceNormals_; // gNorm of each polygon's spots
    // Point i's polygons, in order: pointPolygons_[pointStart_[i] .. pointStart_[i + 1]).
    std::vector<size_t> pointStart_;
    std::vector<int> pointPolygons_;
    const CornerNormals *corners_ = nullptr;
    // Set as the object's NormalRule asks: null when normals are unweighted.
    std::unique_ptr<CornerAngles> angles_;
    // Whether the file's normals are used (the rule says so, and some
    // polygon has them); the rest pose is kept only to carry them into a
    // deformed one.
    bool fileNormals_ = false;
    bool carryFileNormals_ = false;
    std::vector<Vec3> restFaceNormals_;
    std::unique_ptr<CornerAngles> restAngles_;
};

} // namespace hostsim

#endif
