#pragma once

#include "CArcBall.h"
#include "CVector.h"
#include "CameraView.h"

#include <array>

// The viewer's camera as plain data: a bounding sphere of the scene seen from a
// distance, turned by the arcball, zoomed and panned. It gives OpenGL's
// projection and model-view matrices (16 doubles, column-major) for a viewport;
// no GL and no widget are involved.
class ViewCamera {
public:
    static constexpr double kDegreesPerRadian = 57.29577951308232;
    static constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

    double sceneRadius = 1.0;
    double viewDistance = 3.0;
    double fieldOfView = 45.0; // degrees
    // Converts fieldOfView to radians in the projection; a viewer may use its own
    // rounded figure, which its pictures then depend on.
    double degreesPerRadian = kDegreesPerRadian;
    double zoom = 1.0;
    double panX = 0.0, panY = 0.0; // in units of sceneRadius / zoom
    CArcBall arcBall;
    CVector sceneCenter;

    // The distance at which the bounding sphere just fills the field of view;
    // zoom 1 and no pan.
    void viewAll();
    // Turns the object by yaw degrees about the view's vertical axis, then by
    // pitch degrees about its horizontal axis.
    void orbit(double yawDegrees, double pitchDegrees);

    // glFrustum(-right, right, -top, top, near, far) between the planes that touch
    // the bounding sphere, the field of view spanning the shorter side of a
    // width x height viewport (a side below 1 counts as 1).
    std::array<double, 16> projection(int width, int height) const;
    // Pan and distance x a turn by stereoDegrees about the view's vertical axis x
    // the inverse arcball rotation x the scene centre's translation.
    std::array<double, 16> modelView(double stereoDegrees = 0.0) const;
    // The inverse arcball rotation alone.
    std::array<double, 16> rotation() const;
    // Both matrices for a viewport of width x height pixels, with its size and pose.
    CameraView view(int width, int height) const;

    // Rotation, zoom and pan, and back.
    CameraPose pose() const;
    void setPose(const CameraPose& pose);
    // The pose a view was taken with: its own when it has one, else recovered
    // from its matrices for this camera's scene sphere and field of view. Throws
    // QException when the recovered zoom or pan is outside ViewRanges.
    CameraPose poseOf(const CameraView& view) const;
};
