#pragma once

#include "CMatrix.h"
#include "CVector.h"
#include "Quaternion.h"

// Shoemake's arcball: turns mouse drags into a rotation of the object, so that
// the point of the ball under the mouse follows the mouse. Pure maths, no
// widget: mouse positions come in normalised view coordinates, x and y in
// [-1, 1], y up, the ball of radius 1 centred at 0; positions outside the ball
// map to its rim. The rotation is held as a unit quaternion, renormalised after
// every composition so it stays a rotation over any number of drags.
class CArcBall {
public:
    CArcBall() = default;

    void beginDrag(double x, double y);
    // Rotates by the arc from the drag start to (x, y), on top of the rotation
    // the drag started from. Ignored when no drag is in progress.
    void drag(double x, double y);
    void endDrag();
    bool isDragging() const { return m_dragging; }
    // Back to the identity; also ends a drag in progress.
    void reset();

    // Composes a rotation of the object about a view-space axis, as a drag
    // would (for scripted yaw and pitch). A drag in progress continues from
    // the new rotation.
    void rotate(double angleRadians, const CVector& axis);

    // The camera's rotation, i.e. the inverse of objectRotation(); the viewer
    // applies getRotatonMatrix().getInverse() to the scene.
    CMatrix getRotatonMatrix() const;
    // The rotation applied to the object.
    CMatrix objectRotation() const;
    // The object's rotation as a quaternion, and back (a drag in progress
    // continues from the new rotation).
    Quaternion rotation() const { return m_rotation; }
    void setRotation(const Quaternion& rotation);

private:
    static CVector mapToSphere(double x, double y);
    // The drag goes on from the current rotation and ball point.
    void restartDrag();

    Quaternion m_rotation;  // current object rotation
    Quaternion m_dragStart; // object rotation when the drag began
    CVector m_dragFrom;     // ball point where the drag began
    CVector m_dragLast;     // ball point of the latest drag position
    bool m_dragging = false;
};
