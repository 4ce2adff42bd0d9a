/*
 * Converts a shader access record into the micropolygon record that texture and gradient input
 * evaluation takes. Most fields are copied; the ray vector and the two dominant axes are derived
 * from the position and the geometric normal.
 */
#include "hostsim/render/sample_point.h"

#include <cmath>
#include <cstring>

namespace hostsim {

int dominantAxis(double x, double y, double z) {
    x = std::fabs(x), y = std::fabs(y), z = std::fabs(z);
    // Ties go to the lower axis, since each test is strict: (1, 1, 1) gives 0 and (0, 1, 1) gives
    // 1.
    if (z > x && z > y)
        return 2;
    return y > x ? 1 : 0;
}

LWMicropol micropolFromAccess(const LWShaderAccess &a, LWSurfaceID surface) {
    LWMicropol mp;
    // Fields not assigned below therefore read as zero.
    std::memset(&mp, 0, sizeof mp);
    for (int c = 0; c < 3; ++c) {
        mp.oPos[c] = a.oPos[c];
        mp.wPos[c] = a.wPos[c];
        mp.oScl[c] = 1.0;
        mp.gNorm[c] = a.gNorm[c];
        mp.wNorm[c] = a.wNorm[c];
        // Points from the ray's source to the spot and is not normalised.
        mp.ray[c] = a.wPos[c] - a.raySource[c];
        mp.raySource[c] = a.raySource[c];
    }
    mp.bumpHeight = a.bumpHeight;
    mp.spotSize = a.spotSize;
    mp.rayLength = a.rayLength;
    mp.cosine = a.cosine;
    std::memcpy(mp.oXfrm, a.oXfrm, sizeof mp.oXfrm);
    std::memcpy(mp.wXfrm, a.wXfrm, sizeof mp.wXfrm);
    mp.objID = a.objID;
    mp.srfID = surface;
    std::memcpy(mp.verts, a.verts, sizeof mp.verts);
    std::memcpy(mp.weights, a.weights, sizeof mp.weights);
    std::memcpy(mp.vertsWPos, a.vertsWPos, sizeof mp.vertsWPos);
    mp.polNum = a.polNum;
    mp.wAxis = dominantAxis(a.gNorm[0], a.gNorm[1], a.gNorm[2]);
    // The geometric normal in object space: world vectors go there through oXfrm.
    const double *m = a.oXfrm;
    mp.oAxis = dominantAxis(m[0] * a.gNorm[0] + m[1] * a.gNorm[1] + m[2] * a.gNorm[2],
                            m[3] * a.gNorm[0] + m[4] * a.gNorm[1] + m[5] * a.gNorm[2],
                            m[6] * a.gNorm[0] + m[7] * a.gNorm[1] + m[8] * a.gNorm[2]);
    mp.illuminate = a.illuminate;
    mp.rayTrace = a.rayTrace;
    mp.rayCast = a.rayCast;
    mp.rayShade = a.rayShade;
    mp.polygon = a.polygon;
    return mp;
}

} // namespace hostsim
