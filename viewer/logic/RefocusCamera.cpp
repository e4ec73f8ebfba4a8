#include "RefocusCamera.h"

#include "CMatrix.h"

CameraView RefocusCamera::shifted(const CameraView& view, double dx, double dy, double focus) {
    CameraView out = view;
    const CMatrix modelview =
        CMatrix::translation(-dx, -dy, 0) * CMatrix::fromColumnMajor(view.modelview.data());
    modelview.getColumnMajor(out.modelview.data());
    // In the shifted eye's coordinates a point at depth z moves back by
    // (dx, dy) · (−z / focus): nothing moves on the focal plane z = −focus.
    CMatrix shear;
    shear.at(0, 2) = -dx / focus;
    shear.at(1, 2) = -dy / focus;
    const CMatrix projection = CMatrix::fromColumnMajor(view.projection.data()) * shear;
    projection.getColumnMajor(out.projection.data());
    return out;
}

std::optional<double> RefocusCamera::eyeDistance(const std::array<double, 16>& projection,
                                                 double depth) {
    if (!(depth >= 0.0 && depth < 1.0)) return std::nullopt;
    // Clip z = p10 z + p14 over w = −z gives normalised depth n = 2 depth − 1,
    // so −z = p14 / (n + p10).
    const double ndc = 2.0 * depth - 1.0;
    const double denominator = ndc + projection[10];
    if (denominator == 0.0) return std::nullopt;
    return projection[14] / denominator;
}
