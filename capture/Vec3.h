/*
 * Basic arithmetic on three doubles, done by value: apart from +=, the operators and functions
 * return a new vector and leave their operands alone.
 */
#pragma once

#include <array>
#include <cmath>

// A small 3-vector of doubles for the capture geometry (camera positions, rays,
// normals). Header only; the framework's CVector is homogeneous and heavier.
struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;

    constexpr Vec3() = default;
    constexpr Vec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    explicit constexpr Vec3(const std::array<double, 3>& v) : x(v[0]), y(v[1]), z(v[2]) {}

    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    Vec3& operator+=(const Vec3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    double length() const { return std::sqrt(x * x + y * y + z * z); }
    // A zero vector has no direction and comes back as zero, not as NaN from dividing by zero;
    // callers that need unit length must allow for it. (3, 0, 4) has length 5 and gives (0.6, 0,
    // 0.8).
    Vec3 normalized() const {
        const double l = length();
        return l > 0.0 ? Vec3(x / l, y / l, z / l) : Vec3();
    }
};

constexpr double dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Right-handed: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1). Swapping the arguments flips the sign.
constexpr Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
