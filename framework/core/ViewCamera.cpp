/*
 * Turns the camera's plain fields into OpenGL matrices and back into a pose. viewAll() and orbit()
 * change the state; projection() and modelView() derive matrices from it without changing it, and
 * view() bundles both with the pose. poseOf() runs the same formulas backwards, so a change to how
 * either matrix is built must be mirrored there.
 */
#include "ViewCamera.h"

#include "CMatrix.h"

#include <algorithm>
#include <cmath>

namespace {
std::array<double, 16> columnMajor(const CMatrix& m) {
    std::array<double, 16> out;
    m.getColumnMajor(out.data());
    return out;
}
} // namespace

void ViewCamera::viewAll() {
    // The sphere touches the view cone, hence sine and not tangent: radius 1 and 45 degrees give 1
    // / sin(22.5°), about 2.613.
    viewDistance = sceneRadius / std::sin(fieldOfView / kDegreesPerRadian * 0.5);
    zoom = 1.0;
    panX = panY = 0.0;
}

void ViewCamera::orbit(double yawDegrees, double pitchDegrees) {
    if (yawDegrees != 0) arcBall.rotate(yawDegrees * kRadiansPerDegree, CVector(0, 1, 0));
    if (pitchDegrees != 0) arcBall.rotate(pitchDegrees * kRadiansPerDegree, CVector(1, 0, 0));
}

std::array<double, 16> ViewCamera::projection(int width, int height) const {
    const double aspect = double(std::max(width, 1)) / std::max(height, 1);
    // The near plane is in front of the eye only while viewDistance exceeds sceneRadius, as it
    // does after viewAll() for a field of view below 180 degrees.
    const double n = viewDistance - sceneRadius;
    const double f = viewDistance + sceneRadius;
    // Zoom narrows the frustum and leaves the distance alone, so the near and far planes do not
    // move with it.
    const double t = std::tan(fieldOfView / degreesPerRadian * 0.5) / zoom;
    double top, right;
    // The shorter side gets t: a 200 x 100 viewport has aspect 2, so top is t x n and right is
    // twice that.
    if (aspect > 1.0) {
        top = t * n;
        right = aspect * top;
    } else {
        right = t * n;
        top = right / aspect;
    }
    // glFrustum's matrix for a frustum symmetric about the view axis.
    std::array<double, 16> p{};
    p[0] = n / right;
    p[5] = n / top;
    p[10] = -(f + n) / (f - n);
    p[11] = -1.0;
    p[14] = -2.0 * f * n / (f - n);
    return p;
}

std::array<double, 16> ViewCamera::modelView(double stereoDegrees) const {
    // Dividing the pan by zoom cancels the projection's enlargement, so a given pan shifts the
    // scene centre equally far in the picture at any zoom.
    CMatrix m =
        CMatrix::translation(panX * sceneRadius / zoom, panY * sceneRadius / zoom, -viewDistance);
    if (stereoDegrees != 0)
        m = m * CMatrix::rotation(stereoDegrees * kRadiansPerDegree, CVector(0, 1, 0));
    m = m * arcBall.getRotatonMatrix().getInverse() *
        CMatrix::translation(sceneCenter[0], sceneCenter[1], sceneCenter[2]);
    return columnMajor(m);
}

std::array<double, 16> ViewCamera::rotation() const {
    return columnMajor(arcBall.getRotatonMatrix().getInverse());
}

CameraView ViewCamera::view(int width, int height) const {
    CameraView v;
    v.modelview = modelView();
    v.projection = projection(width, height);
    v.width = width;
    v.height = height;
    v.pose = pose();
    return v;
}

CameraPose ViewCamera::pose() const {
    CameraPose p;
    p.rotation = arcBall.rotation();
    p.zoom = zoom;
    p.panX = panX;
    p.panY = panY;
    return p;
}

void ViewCamera::setPose(const CameraPose& pose) {
    arcBall.setRotation(pose.rotation);
    zoom = pose.zoom;
    panX = pose.panX;
    panY = pose.panY;
}

CameraPose ViewCamera::poseOf(const CameraView& view) const {
    // A stored pose is returned as it is, without the range check that recovered values get below.
    if (view.pose) return *view.pose;
    // modelView() is T(pan, -distance) x R x T(centre) with R the object's
    // rotation: R is its upper 3 x 3, the translation pan + R centre.
    const std::array<double, 16>& m = view.modelview;
    // The matrix is column-major while r is indexed row first, so element (row, col) comes from
    // col * 4 + row.
    double r[3][3];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r[row][col] = m[size_t(col * 4 + row)];
    CameraPose p;
    p.rotation = Quaternion::fromMatrix(r);
    // The projection's larger scale is 1 / tan(fov / 2) x zoom, whichever side is shorter.
    const double scale = std::max(view.projection[0], view.projection[5]);
    p.zoom = scale * std::tan(fieldOfView / degreesPerRadian * 0.5);
    // A zero, negative or non-finite result cannot be a zoom, so this camera's own zoom stands in.
    // The pan below is scaled by whichever value is kept.
    if (!(p.zoom > 0) || !std::isfinite(p.zoom)) p.zoom = zoom;
    double shifted[2];
    for (int row = 0; row < 2; ++row)
        shifted[row] =
            m[size_t(12 + row)] -
            (r[row][0] * sceneCenter[0] + r[row][1] * sceneCenter[1] + r[row][2] * sceneCenter[2]);
    // Undoes modelView()'s panX * sceneRadius / zoom: a shift of 0.5 at zoom 2 and radius 1 is a
    // pan of 1.
    p.panX = shifted[0] * p.zoom / sceneRadius;
    p.panY = shifted[1] * p.zoom / sceneRadius;
    p.checkRanges(QStringLiteral("from the camera's matrices, the "));
    return p;
}
