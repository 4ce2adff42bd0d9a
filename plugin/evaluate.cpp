// The per-spot shading callback. The arithmetic of both modes lives in
// normal_transfer; this file gathers the inputs from the host and writes the
// results back into the access record.
#include "host/services.h"
#include "math/edge_frame.h"
#include "math/vector.h"
#include "mesh/mesh_info_hold.h"
#include "mesh/smoothed_normal.h"
#include "paramlib/host_services.h"
#include "plugin/module_state.h"
#include "plugin/normal_transfer.h"
#include "plugin/sample_point.h"
#include "plugin/shade_hold.h"
#include "plugin/shader_callbacks.h"
#include "plugin/shader_instance.h"

namespace ondle {

namespace {

void createNormalMapColor(LWShaderAccess &access) {
    const Vector3 color =
        encodeNormalColor(Vector3::fromArray(access.wNorm), Matrix3::fromArray(access.oXfrm));
    color.toArray(access.color);
}

// Nothing is written to the record before the last step, so that every early
// return leaves it exactly as the host gave it.
void applyNormalMap(const NormalMapShader &shader, LWShaderAccess &access) {
    const LWItemInfo *itemInfo = activationServices.itemInfo.load(std::memory_order_relaxed);
    const LWObjectInfo *objectInfo = activationServices.objectInfo.load(std::memory_order_relaxed);
    const LWSurfaceFuncs *surfaceFuncs =
        activationServices.surfaceFuncs.load(std::memory_order_relaxed);
    if (!itemInfo || !objectInfo || !surfaceFuncs)
        return; // a host without these services cannot be normal-mapped

    const LWVParmFuncs *vp = get(paramServices.vparmFuncs);
    const LWVParmID vparam = shader.normalMap ? shader.normalMap->vparam : nullptr;
    if (!vp || !vparam || !(vp->getState(vparam) & LWVPSF_TEX))
        return; // no map attached: the host's normals stand
    if (!access.polygon)
        return; // a spot on no polygon has no tangent frame

    const Vector3 W = normalized(Vector3::fromArray(access.wNorm));
    const Vector3 W0 = normalized(Vector3::fromArray(access.wNorm0));

    const MeshInfoHold mesh(objectInfo->meshInfo(access.objID, 1));
    if (!mesh.get())
        return;

    const double *angle = surfaceFuncs->getFlt(shader.surface, SURF_SMAN);
    const double smoothingAngle = angle ? *angle : 0.0;

    LWMicropol mp{};
    fillSamplePoint(mp, access, shader.surface);

    double value[3] = {0.0, 0.0, 0.0};
    vp->getVal(vparam, renderTime.load(std::memory_order_relaxed), nullptr, value);
    const double percentage = value[0]; // not clamped: over 100 % exaggerates the map

    double rgb[3] = {0.0, 0.0, 0.0};
    const LWTextureFuncs *tf = get(paramServices.textureFuncs);
    if (LWTextureID texture = vp->getTex(vparam))
        if (tf && tf->evaluate)
            tf->evaluate(texture, &mp, rgb); // the scalar result is not used

    TransferInputs in;
    in.t = decodeMapNormal(rgb[0], rgb[1], rgb[2]);
    // The adjacency caches are shared by every render thread: the two
    // requests' host calls run under the lock, their arithmetic after it, on
    // the positions they read.
    SmoothingRequest rest, deformed;
    bool okRest = false, okDeformed = false;
    {
        const ShadeHold hold(ShadeLock);
        okRest = gatherSmoothing(objectInfo, access, smoothingAngle, false, rest);
        okDeformed = gatherSmoothing(objectInfo, access, smoothingAngle, true, deformed);
    }
    if (!okRest || !okDeformed)
        return;
    const double limit = smoothingLimit(smoothingAngle);
    in.Nr = blendSmoothing(rest, access.weights, limit);
    in.Nd = blendSmoothing(deformed, access.weights, limit);

    // Fewer than three vertices leave the edges and the face normal at zero.
    Vector3 restFace;
    polygonEdgeFrame(mesh.get(), access.polygon, PositionSet::Rest, restFace, in.Er);
    polygonEdgeFrame(mesh.get(), access.polygon, PositionSet::Deformed, in.Fd, in.Ed);

    in.W = W;
    in.W0 = W0;
    in.p = percentage;
    in.gNorm = Vector3::fromArray(access.gNorm);
    in.oXfrm = Matrix3::fromArray(access.oXfrm);
    in.wXfrm = Matrix3::fromArray(access.wXfrm);
    const TransferredNormals out = transferNormal(in);
    out.wNorm0.toArray(access.wNorm0);
    out.wNorm.toArray(access.wNorm);
}

} // namespace

void shaderEvaluate(LWInstance inst, LWShaderAccess *access) noexcept {
    const auto *shader = static_cast<const NormalMapShader *>(inst);
    if (!shader || !access)
        return;
    try {
        if (shader->mode == kModeCreateMap)
            createNormalMapColor(*access);
        else
            applyNormalMap(*shader, *access);
    } catch (...) {
        // Nothing has been written yet when anything throws: the spot keeps
        // the host's own shading.
    }
}

} // namespace ondle
