#include "CArcBall.h"

#include <cmath>

CVector CArcBall::mapToSphere(double x, double y) {
    const double r2 = x * x + y * y;
    if (r2 >= 1.0) {
        const double r = std::sqrt(r2);
        return CVector(x / r, y / r, 0.0);
    }
    return CVector(x, y, std::sqrt(1.0 - r2));
}

CArcBall::Quaternion CArcBall::multiply(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
            a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

CArcBall::Quaternion CArcBall::normalized(const Quaternion& q) {
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (n == 0.0) return Quaternion();
    return {q.w / n, q.x / n, q.y / n, q.z / n};
}

CMatrix CArcBall::toMatrix(const Quaternion& q) {
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    return CMatrix(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), 0.0, //
                   2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 0.0, //
                   2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y), 0.0, //
                   0.0, 0.0, 0.0, 1.0);
}

void CArcBall::beginDrag(double x, double y) {
    m_dragging = true;
    m_dragStart = m_rotation;
    m_dragFrom = m_dragLast = mapToSphere(x, y);
}

void CArcBall::drag(double x, double y) {
    if (!m_dragging) return;
    m_dragLast = mapToSphere(x, y);
    // The quaternion (1 + from.to, from x to), normalised, turns `from` onto
    // `to` along the great circle: the half-angle form, so the ball point
    // under the mouse stays under it (Shoemake's (from.to, from x to) would
    // turn twice as far).
    const CVector axis = crossProduct(m_dragFrom, m_dragLast);
    Quaternion step{1.0 + dot(m_dragFrom, m_dragLast), axis[0], axis[1], axis[2]};
    // Opposite rim points: any axis perpendicular to both works; the view
    // axis is, since rim points have z = 0.
    if (step.w < 1e-12 && axis.length() < 1e-12) step = Quaternion{0.0, 0.0, 0.0, 1.0};
    m_rotation = normalized(multiply(normalized(step), m_dragStart));
}

void CArcBall::endDrag() {
    m_dragging = false;
}

void CArcBall::reset() {
    m_rotation = Quaternion();
    m_dragging = false;
}

void CArcBall::rotate(double angleRadians, const CVector& axis) {
    CVector n = axis;
    if (n.length() == 0.0) return;
    n.normalize();
    const double s = std::sin(angleRadians / 2.0);
    const Quaternion q{std::cos(angleRadians / 2.0), n[0] * s, n[1] * s, n[2] * s};
    m_rotation = normalized(multiply(q, m_rotation));
    if (m_dragging) {
        m_dragStart = m_rotation;
        m_dragFrom = m_dragLast;
    }
}

CMatrix CArcBall::getRotatonMatrix() const {
    // The inverse of a unit quaternion is its conjugate.
    return toMatrix(Quaternion{m_rotation.w, -m_rotation.x, -m_rotation.y, -m_rotation.z});
}

CMatrix CArcBall::objectRotation() const {
    return toMatrix(m_rotation);
}
