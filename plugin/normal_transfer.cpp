#include "plugin/normal_transfer.h"

namespace ondle {

Vector3 encodeNormalColor(const Vector3 &wNorm, const Matrix3 &oXfrm) {
    const Vector3 W = normalized(wNorm);
    const Vector3 n = normalized(transform(oXfrm, W));
    return {(n.x + 1.0) * 0.5, (n.y + 1.0) * 0.5, (n.z + 1.0) * 0.5};
}

Vector3 decodeMapNormal(double r, double g, double b) {
    return normalized({2.0 * r - 1.0, 2.0 * g - 1.0, 2.0 * b - 1.0});
}

TransferredNormals transferNormal(const TransferInputs &in) {
    const Vector3 Nr = normalized(in.Nr);
    Vector3 Nd = normalized(transform(in.oXfrm, in.Nd));

    // The deformed face seen from behind: turn the frame round with it.
    const bool flip = dot(in.Fd, in.gNorm) < 0.0;
    if (flip)
        Nd = -Nd;

    const Vector3 Ed = normalized(transform(in.oXfrm, in.Ed));
    const Vector3 Er = normalized(in.Er);

    const Vector3 Ur = cross(Nr, Er);
    const Vector3 Vr = cross(Nr, Ur);
    const Vector3 Ud = cross(Nd, Ed);
    const Vector3 Vd = cross(Nd, Ud);

    // Coordinates in the rest frame, rebuilt in the deformed frame.
    const Matrix3 Mr = Matrix3::fromRows(Ur, Vr, Nr);
    const Matrix3 Md = Matrix3::fromColumns(Ud, Vd, Nd);
    Vector3 m = transform(Md, transform(Mr, in.t));
    if (flip)
        m = -m;
    m = normalized(transform(in.wXfrm, m));

    const Vector3 n = (1.0 - in.p) * in.W0 + in.p * m;
    TransferredNormals out;
    out.wNorm0 = n;
    out.wNorm = normalized(n + (in.W - in.W0)); // re-add the host's bump perturbation
    return out;
}

} // namespace ondle
