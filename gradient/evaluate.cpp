// The evaluate callback of the gradient texture context: dispatch by input
// number, and the geometric inputs.
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "gradient/context.h"
#include "gradient/gradient_callbacks.h"
#include "gradient/input_table.h"
#include "gradient/lighting.h"
#include "gradient/occlusion.h"
#include "math/constants.h"
#include "mesh/mesh_info_hold.h"
#include "paramlib/host_services.h"

namespace ondle {

namespace {

// pntVGet writes every value of the selected map at a point, and only the
// first is used. Maps of weights have one value, UV and colour maps a few; a
// map with more than this (pntVSelect reports how many) gets a buffer of its
// own size.
constexpr int kVertexMapValues = 64;

Vector3 lookupVector(const GradientContext &context, LWItemID item, int code, Vector3 start) {
    double v[3];
    start.toArray(v);
    lookupItemParam(context.itemCache.get(), item, code, v);
    return Vector3::fromArray(v);
}

double slope(const LWMicropol &mp, const GradientContext &context) {
    Vector3 up(0, 1, 0);
    // The shaded object's own up axis when it is known; an object missing from
    // the cache leaves a zero axis, which gives 1.
    if (get(hostServices.itemInfo) && mp.objID && isSceneObject(mp.objID))
        up = lookupVector(context, mp.objID, LWIP_UP, {});
    return 1.0 - dot(normalized(up), normalized(Vector3::fromArray(mp.wNorm)));
}

double distanceToObject(int paramNb, LWItemID picked, const LWMicropol &mp,
                        const GradientContext &context) {
    // No item positions can be had without the item info.
    if (!get(hostServices.itemInfo))
        return 0.0;
    const LWItemID item = picked ? picked : mp.objID;
    // Anything that is not an object of the scene is measured from the origin.
    Vector3 origin;
    if (isSceneObject(item))
        origin = lookupVector(context, item, LWIP_W_POSITION, {});
    const Vector3 d = origin - Vector3::fromArray(mp.wPos);
    switch (paramNb) {
    case kInputDistanceToObject:
        return length(d);
    case kInputXDistanceToObject:
        return std::fabs(d.x);
    case kInputYDistanceToObject:
        return std::fabs(d.y);
    case kInputZDistanceToObject:
        return std::fabs(d.z);
    case kInputXYDistanceToObject:
        return length({d.x, d.y, 0.0});
    case kInputYZDistanceToObject:
        return length({0.0, d.y, d.z});
    default:
        return length({d.x, 0.0, d.z});
    }
}

double weightMap(LWItemID vmap, const LWMicropol &mp) {
    const LWObjectInfo *objectInfo = get(hostServices.objectInfo);
    // No map picked, or no way to read the object's points.
    if (!objectInfo || !vmap)
        return 0.0;
    const MeshInfoHold hold(objectInfo->meshInfo(mp.objID, 1));
    const LWMeshInfoID mesh = hold.get();
    if (!mesh)
        return 0.0;
    const int dimension = mesh->pntVSelect(mesh, vmap);
    float local[kVertexMapValues] = {};
    std::unique_ptr<float[]> large;
    float *values = local;
    if (dimension > kVertexMapValues) {
        large.reset(new (std::nothrow) float[static_cast<std::size_t>(dimension)]);
        values = large.get();
    }
    double sum = 0.0;
    // Without room for the map's values nothing can be read: the sum stays 0.
    for (int i = 0; values && i < 4; ++i) {
        // Points without a value in the map add nothing; the weights are not renormalised.
        if (mp.verts[i] && mesh->pntVGet(mesh, mp.verts[i], values))
            sum += static_cast<double>(values[0]) * mp.weights[i];
    }
    return sum;
}

double surfaceThickness(const LWMicropol &mp) {
    // Not ray tracing: the thickness cannot be measured.
    if (!mp.rayCast)
        return 0.0;
    // Cast along the incoming ray as it is, not normalised.
    const double d = mp.rayCast(mp.wPos, mp.ray);
    return d < 0.0 ? 0.0 : d;
}

const Vector3 kWorldAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

double axisAngle(const Vector3 &axis, const LWMicropol &mp) {
    return -dot(normalized(axis), normalized(Vector3::fromArray(mp.wNorm))) * kHalfPi;
}

double objectAxis(int paramNb, LWItemID picked, const LWMicropol &mp,
                  const GradientContext &context) {
    // Without the item info not even the world axes are used here.
    if (!get(hostServices.itemInfo))
        return 0.0;
    const int axis = paramNb - kInputObjectXAxis;
    const LWItemID item = picked ? picked : mp.objID;
    const Vector3 a =
        isSceneObject(item) ? lookupVector(context, item, LWIP_RIGHT + axis, {}) : kWorldAxes[axis];
    return axisAngle(a, mp);
}

double geometricInput(int paramNb, LWItemID picked, const LWMicropol &mp,
                      const GradientContext &context) {
    switch (paramNb) {
    case kInputBump:
        return mp.bumpHeight;
    case kInputSlope:
        return slope(mp, context);
    case kInputIncidenceAngle:
        // A linear mapping of the cosine, not an arc cosine.
        return mp.cosine * kHalfPi;
    case kInputDistanceToCamera:
        return mp.rayLength;
    case kInputWeightMap:
        return weightMap(picked, mp);
    case kInputSurfaceThickness:
        return surfaceThickness(mp);
    default:
        break;
    }
    if ((paramNb >= kInputDistanceToObject && paramNb <= kInputZDistanceToObject) ||
        (paramNb >= kInputXYDistanceToObject && paramNb <= kInputZXDistanceToObject))
        return distanceToObject(paramNb, picked, mp, context);
    if (paramNb >= kInputObjectXAxis && paramNb <= kInputObjectZAxis)
        return objectAxis(paramNb, picked, mp, context);
    if (paramNb >= kInputWorldXAxis && paramNb <= kInputWorldZAxis)
        return axisAngle(kWorldAxes[paramNb - kInputWorldXAxis], mp);
    return 1.0;
}

double evaluate(LWTxtrParamDesc *param, int paramNb, const LWMicropol &mp,
                const GradientContext &context) {
    // A description without an item is the same as no pick.
    const LWItemID picked = param ? param->itemID : LWITEM_NULL;
    if (isLightingInput(paramNb))
        return evaluateLightingInput(paramNb, picked, mp, context);
    if (isOcclusionInput(paramNb))
        return evaluateOcclusionInput(paramNb, mp);
    return geometricInput(paramNb, picked, mp, context);
}

} // namespace

double evaluateGradientInput(LWTxtrParamDesc *param, int paramNb, LWMicropol *mp,
                             gParamData data) noexcept {
    // Numbers that are not ours have no input to evaluate.
    if (!isGradientInput(paramNb))
        return 1.0;
    // Without a spot there is nothing to measure.
    if (!mp)
        return 0.0;
    // The host gives no context only when it could not make one: evaluate as a
    // context that knows no items, at time 0.
    const GradientContext noContext;
    const GradientContext &context = data ? *static_cast<const GradientContext *>(data) : noContext;
    try {
        return evaluate(param, paramNb, *mp, context);
    } catch (...) {
        return 0.0;
    }
}

} // namespace ondle
