/*
 * Builds, combines and blends rotations held as quaternions. fromMatrix() and slerp() finish with
 * normalized(), so their rounding errors do not change the length. The product, dot() and
 * toMatrix() take the parts as given, and toMatrix() yields a pure rotation only for a quaternion
 * of unit length.
 */
#include "Quaternion.h"

#include <cmath>

Quaternion Quaternion::fromAxisAngle(double angleRadians, double ax, double ay, double az) {
    const double length = std::sqrt(ax * ax + ay * ay + az * az);
    // A zero axis has no direction to divide out, so it means no turn.
    if (length == 0.0) return Quaternion();
    // Dividing by the length lets the axis have any other length. For 90 degrees about (0, 0, 2),
    // s is 0.7071 / 2, so z and w both come to 0.7071.
    const double s = std::sin(angleRadians / 2.0) / length;
    return {std::cos(angleRadians / 2.0), ax * s, ay * s, az * s};
}

Quaternion Quaternion::fromMatrix(const double m[3][3]) {
    // Shepperd's method: divide by the largest of the four candidates, so no
    // precision is lost near 180 degree turns.
    const double trace = m[0][0] + m[1][1] + m[2][2];
    Quaternion q;
    if (trace > 0) {
        // s is four times w: the identity has trace 3, hence s = 4 and w = 1.
        const double s = 2.0 * std::sqrt(1.0 + trace);
        q = {s / 4, (m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        // Here s is four times x. A half turn about x has the diagonal 1, -1, -1 and trace -1, so
        // w is 0 and could not be divided by, while s = 4 gives x = 1.
        const double s = 2.0 * std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]);
        q = {(m[2][1] - m[1][2]) / s, s / 4, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s};
    } else if (m[1][1] > m[2][2]) {
        const double s = 2.0 * std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]);
        q = {(m[0][2] - m[2][0]) / s, (m[0][1] + m[1][0]) / s, s / 4, (m[1][2] + m[2][1]) / s};
    } else {
        const double s = 2.0 * std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]);
        q = {(m[1][0] - m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, s / 4};
    }
    return q.normalized();
}

Quaternion Quaternion::normalized() const {
    const double n = std::sqrt(w * w + x * x + y * y + z * z);
    if (n == 0.0) return Quaternion();
    return {w / n, x / n, y / n, z / n};
}

CMatrix Quaternion::toMatrix() const {
    return CMatrix(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), 0.0, //
                   2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 0.0, //
                   2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y), 0.0, //
                   0.0, 0.0, 0.0, 1.0);
}

Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
            a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

double dot(const Quaternion& a, const Quaternion& b) {
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

Quaternion slerp(const Quaternion& a, const Quaternion& b, double t) {
    // q and -q are the same rotation: take the one nearer to a.
    double cosine = dot(a, b);
    Quaternion to = b;
    // Flipping the sign of both keeps the angle at 90 degrees or less; otherwise the blend would
    // go the long way round.
    if (cosine < 0) {
        cosine = -cosine;
        to = {-b.w, -b.x, -b.y, -b.z};
    }
    double ka = 1.0 - t, kb = t;
    // Nearly the same rotation: the sine below vanishes, and a straight line is as good.
    if (cosine < 1.0 - 1e-9) {
        // At 90 degrees between the quaternions and t = 0.5, both weights are sin 45 / sin 90 =
        // 0.7071, which keeps unit length.
        const double angle = std::acos(cosine), sine = std::sin(angle);
        ka = std::sin((1.0 - t) * angle) / sine;
        kb = std::sin(t * angle) / sine;
    }
    return Quaternion{ka * a.w + kb * to.w, ka * a.x + kb * to.x, ka * a.y + kb * to.y,
                      ka * a.z + kb * to.z}
        .normalized();
}
