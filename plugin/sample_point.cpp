#include "plugin/sample_point.h"

#include <cstring>

#include "math/edge_frame.h"
#include "math/vector.h"
#include "mesh/mesh_info_hold.h"
#include "paramlib/host_services.h"

namespace ondle {

namespace {

void copy3(double out[3], const double in[3]) {
    std::memcpy(out, in, 3 * sizeof(double));
}

// The dominant axis of a vector's absolute components.
int dominantAxisOf(const Vector3 &v) {
    return dominantAxis(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}

// The rest-pose face normal of the spot's polygon, when the host can give
// the mesh and the polygon has at least three vertices.
bool restFaceNormal(const LWShaderAccess &access, Vector3 &faceNormal) {
    const LWObjectInfo *objectInfo = get(hostServices.objectInfo);
    if (!objectInfo || !access.polygon)
        return false;
    const MeshInfoHold mesh(objectInfo->meshInfo(access.objID, 1));
    if (!mesh)
        return false;
    Vector3 edge;
    return polygonEdgeFrame(mesh.get(), access.polygon, PositionSet::Rest, faceNormal, edge);
}

} // namespace

int dominantAxis(double ax, double ay, double az) {
    if (az > ax && az > ay)
        return 2;
    if (ay > ax)
        return 1;
    return 0;
}

void fillSamplePoint(LWMicropol &mp, const LWShaderAccess &access, LWSurfaceID surface) {
    acquireHostServices();
    // The host's own initialisation first: fields this function does not
    // write (txVal) keep the values it gives them.
    if (const LWVParmFuncs *vp = get(hostServices.vparmFuncs))
        vp->initMP(&mp);

    copy3(mp.oPos, access.oPos);
    copy3(mp.wPos, access.wPos);
    mp.oScl[0] = mp.oScl[1] = mp.oScl[2] = 1.0;
    copy3(mp.gNorm, access.gNorm);
    copy3(mp.wNorm, access.wNorm);
    for (int i = 0; i < 3; ++i)
        mp.ray[i] = access.wPos[i] - access.raySource[i]; // left at its length on purpose
    mp.bumpHeight = access.bumpHeight;
    mp.spotSize = access.spotSize;
    copy3(mp.raySource, access.raySource);
    mp.rayLength = access.rayLength;
    mp.cosine = access.cosine;
    std::memcpy(mp.oXfrm, access.oXfrm, sizeof mp.oXfrm);
    std::memcpy(mp.wXfrm, access.wXfrm, sizeof mp.wXfrm);
    mp.objID = access.objID;
    mp.srfID = surface;
    std::memcpy(mp.verts, access.verts, sizeof mp.verts);
    std::memcpy(mp.weights, access.weights, sizeof mp.weights);
    std::memcpy(mp.vertsWPos, access.vertsWPos, sizeof mp.vertsWPos);
    mp.polNum = access.polNum;

    const Vector3 g = normalized(Vector3::fromArray(access.gNorm));
    mp.wAxis = dominantAxis(std::fabs(dot(g, {1, 0, 0})), std::fabs(dot(g, {0, 1, 0})),
                            std::fabs(dot(g, {0, 0, 1})));

    Vector3 faceNormal;
    if (restFaceNormal(access, faceNormal)) {
        mp.oAxis = dominantAxisOf(faceNormal);
    } else {
        // No rest-pose face: measure the world normal along the object's axes.
        const Matrix3 objectToWorld = Matrix3::fromArray(access.wXfrm);
        mp.oAxis = dominantAxis(std::fabs(dot(g, normalized(objectToWorld.column(0)))),
                                std::fabs(dot(g, normalized(objectToWorld.column(1)))),
                                std::fabs(dot(g, normalized(objectToWorld.column(2)))));
    }

    mp.context = 0;
    mp.illuminate = access.illuminate;
    mp.rayTrace = access.rayTrace;
    mp.rayCast = access.rayCast;
    mp.rayShade = access.rayShade;
    mp.flags = 0;
    mp.polygon = access.polygon;
}

} // namespace ondle
