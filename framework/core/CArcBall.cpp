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
    m_rotation = (step.normalized() * m_dragStart).normalized();
}

void CArcBall::endDrag() {
    m_dragging = false;
}

void CArcBall::reset() {
    m_rotation = Quaternion();
    m_dragging = false;
}

void CArcBall::rotate(double angleRadians, const CVector& axis) {
    if (axis.length() == 0.0) return;
    m_rotation = (Quaternion::fromAxisAngle(angleRadians, axis[0], axis[1], axis[2]) * m_rotation)
                     .normalized();
    restartDrag();
}

void CArcBall::setRotation(const Quaternion& rotation) {
    m_rotation = rotation.normalized();
    restartDrag();
}

void CArcBall::restartDrag() {
    if (!m_dragging) return;
    m_dragStart = m_rotation;
    m_dragFrom = m_dragLast;
}

CMatrix CArcBall::getRotatonMatrix() const {
    // The inverse of a unit quaternion is its conjugate.
    return m_rotation.conjugate().toMatrix();
}

CMatrix CArcBall::objectRotation() const {
    return m_rotation.toMatrix();
}
