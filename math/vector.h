// Double-precision three-component vectors and 3x3 transforms.
//
// Every vector exchanged with the host is three consecutive doubles; Vector3
// has exactly that layout so that it can be copied to and from host records
// as a whole. Matrix3 holds nine doubles in row order and is applied to a
// vector taken as a column, exactly as the host stores its transforms.
#ifndef ONDLE_MATH_VECTOR_H
#define ONDLE_MATH_VECTOR_H

#include <cmath>
#include <cstring>

namespace ondle {

struct Vector3 {
    double x = 0.0, y = 0.0, z = 0.0;

    constexpr Vector3() = default;
    constexpr Vector3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    static Vector3 fromArray(const double v[3]) { return {v[0], v[1], v[2]}; }
    static Vector3 fromFloats(const float v[3]) {
        return {static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])};
    }
    void toArray(double out[3]) const {
        out[0] = x;
        out[1] = y;
        out[2] = z;
    }

    constexpr double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    Vector3 &operator+=(const Vector3 &o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3 &operator-=(const Vector3 &o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3 &operator*=(double s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
};
static_assert(sizeof(Vector3) == 3 * sizeof(double), "Vector3 must match the host's LWDVector");

constexpr Vector3 operator+(const Vector3 &a, const Vector3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vector3 operator-(const Vector3 &a, const Vector3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vector3 operator-(const Vector3 &a) { return {-a.x, -a.y, -a.z}; }
constexpr Vector3 operator*(const Vector3 &a, double s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vector3 operator*(double s, const Vector3 &a) { return {a.x * s, a.y * s, a.z * s}; }
constexpr bool operator==(const Vector3 &a, const Vector3 &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
constexpr bool operator!=(const Vector3 &a, const Vector3 &b) { return !(a == b); }

// Nine doubles in row order: element (i, j) is m[3 * i + j].
struct Matrix3 {
    double m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

    static Matrix3 identity() { return fromArray(kIdentity); }
    static Matrix3 fromArray(const double v[9]) {
        Matrix3 r;
        std::memcpy(r.m, v, sizeof r.m);
        return r;
    }
    static Matrix3 fromRows(const Vector3 &r0, const Vector3 &r1, const Vector3 &r2) {
        Matrix3 r;
        const Vector3 rows[3] = {r0, r1, r2};
        for (int i = 0; i < 3; ++i) {
            r.m[3 * i] = rows[i].x;
            r.m[3 * i + 1] = rows[i].y;
            r.m[3 * i + 2] = rows[i].z;
        }
        return r;
    }
    static Matrix3 fromColumns(const Vector3 &c0, const Vector3 &c1, const Vector3 &c2) {
        Matrix3 r;
        const Vector3 cols[3] = {c0, c1, c2};
        for (int j = 0; j < 3; ++j) {
            r.m[j] = cols[j].x;
            r.m[3 + j] = cols[j].y;
            r.m[6 + j] = cols[j].z;
        }
        return r;
    }
    Vector3 column(int j) const { return {m[j], m[3 + j], m[6 + j]}; }
    Vector3 row(int i) const { return {m[3 * i], m[3 * i + 1], m[3 * i + 2]}; }

private:
    static constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
static_assert(sizeof(Matrix3) == 9 * sizeof(double), "Matrix3 must match the host's 3x3 transforms");

inline double dot(const Vector3 &a, const Vector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline double length(const Vector3 &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The zero rule: a length that is exactly 0, or not a number, gives the zero
// vector. There is deliberately no tolerance.
inline Vector3 normalized(const Vector3 &v) {
    const double len = length(v);
    if (len == 0.0 || std::isnan(len))
        return {};
    return {v.x / len, v.y / len, v.z / len};
}

inline Vector3 &normalize(Vector3 &v) {
    v = normalized(v);
    return v;
}

// a x b, right-handed, whatever handedness the host's coordinates have.
inline Vector3 cross(const Vector3 &a, const Vector3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The matrix times v taken as a column; no normalisation.
inline Vector3 transform(const Matrix3 &M, const Vector3 &v) {
    const double *m = M.m;
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
            m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

// A - 2 (A.B) B of the unit forms of a and b; the result is not normalised again.
inline Vector3 reflect(const Vector3 &a, const Vector3 &b) {
    const Vector3 A = normalized(a);
    const Vector3 B = normalized(b);
    return A - 2.0 * dot(A, B) * B;
}

} // namespace ondle

#endif
