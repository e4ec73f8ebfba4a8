#pragma once

#include "CMatrix.h"

// A rotation as a unit quaternion w + xi + yj + zk.
struct Quaternion {
    double w = 1.0, x = 0.0, y = 0.0, z = 0.0;

    static Quaternion fromAxisAngle(double angleRadians, double ax, double ay, double az);
    // The rotation of a 3 x 3 rotation matrix given row by row.
    static Quaternion fromMatrix(const double rows[3][3]);

    Quaternion conjugate() const { return {w, -x, -y, -z}; }
    // Unit length; the identity for a zero quaternion.
    Quaternion normalized() const;
    CMatrix toMatrix() const;
};

// The composition: b * a turns by a, then by b.
Quaternion operator*(const Quaternion& a, const Quaternion& b);
double dot(const Quaternion& a, const Quaternion& b);

// Spherical linear interpolation from a (t = 0) to b (t = 1) along the shorter
// arc, at constant angular speed.
Quaternion slerp(const Quaternion& a, const Quaternion& b, double t);
