// The arithmetic of the two shading modes, on plain vectors.
//
// "Create normal map" encodes the object-space normal as a colour;
// "Do normal mapping" decodes such a colour and carries it from the rest-pose
// tangent frame of the spot to its deformed-pose frame, then blends it into
// the shading normal while keeping the host's bump perturbation.
#ifndef ONDLE_PLUGIN_NORMAL_TRANSFER_H
#define ONDLE_PLUGIN_NORMAL_TRANSFER_H

#include "math/vector.h"

namespace ondle {

// (n + 1) / 2 of the object-space unit normal.
Vector3 encodeNormalColor(const Vector3 &wNorm, const Matrix3 &oXfrm);

// The unit direction of (2r - 1, 2g - 1, 2b - 1).
Vector3 decodeMapNormal(double r, double g, double b);

struct TransferInputs {
    Vector3 W;     // wNorm, normalised
    Vector3 W0;    // wNorm0, normalised
    Vector3 t;     // map normal
    double p = 0;  // percentage, 1.0 = 100 %, not clamped
    Vector3 Nr;    // smoothed normal from rest positions
    Vector3 Nd;    // smoothed normal from deformed positions
    Vector3 Er;    // first edge, rest positions
    Vector3 Ed;    // first edge, deformed positions
    Vector3 Fd;    // face normal, deformed positions, as polygonEdgeFrame gave it
    Vector3 gNorm; // geometric normal
    Matrix3 oXfrm; // world to object
    Matrix3 wXfrm; // object to world
};

struct TransferredNormals {
    Vector3 wNorm0; // not normalised
    Vector3 wNorm;  // unit length, or zero by the zero rule
};

TransferredNormals transferNormal(const TransferInputs &in);

} // namespace ondle

#endif
