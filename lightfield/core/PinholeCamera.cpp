#include "PinholeCamera.h"

#include "QException.h"
#include "Quaternion.h"

#include <algorithm>
#include <cmath>

namespace {
using Vec3 = std::array<double, 3>;
using Mat3 = std::array<double, 9>; // row-major

Mat3 transposed(const Mat3& m) {
    return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
}

Vec3 times(const Mat3& m, const Vec3& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

double dot3(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 cross3(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Columns of a row-major 3 × 3 made orthonormal by Gram-Schmidt (x, then y, z =
// x × y); throws when the columns are far from a right-handed orthonormal set.
Mat3 orthonormalColumns(const Mat3& m, const char* what) {
    for (double v : m)
        if (!std::isfinite(v)) throw QException(QStringLiteral("%1 is not finite").arg(what));
    Vec3 x{m[0], m[3], m[6]}, y{m[1], m[4], m[7]}, z{m[2], m[5], m[8]};
    const double tolerance = 1e-3;
    const double lx = std::sqrt(dot3(x, x)), ly = std::sqrt(dot3(y, y)), lz = std::sqrt(dot3(z, z));
    const double det = dot3(cross3(x, y), z);
    if (std::abs(lx - 1) > tolerance || std::abs(ly - 1) > tolerance ||
        std::abs(lz - 1) > tolerance || std::abs(dot3(x, y)) > tolerance ||
        std::abs(dot3(x, z)) > tolerance || std::abs(dot3(y, z)) > tolerance ||
        std::abs(det - 1) > 3 * tolerance)
        throw QException(QStringLiteral("%1 is not a rotation (axis lengths %2, %3, %4, "
                                        "determinant %5)")
                             .arg(what)
                             .arg(lx, 0, 'g', 4)
                             .arg(ly, 0, 'g', 4)
                             .arg(lz, 0, 'g', 4)
                             .arg(det, 0, 'g', 4));
    for (double& v : x)
        v /= lx;
    const double d = dot3(x, y);
    for (int i = 0; i < 3; ++i)
        y[size_t(i)] -= d * x[size_t(i)];
    const double l = std::sqrt(dot3(y, y));
    for (double& v : y)
        v /= l;
    z = cross3(x, y);
    return {x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]};
}

void setIntrinsics(PinholeCamera& c, int width, int height, double fx, double fy, double cx,
                   double cy) {
    c.width = width;
    c.height = height;
    c.fx = fx;
    c.fy = fy;
    c.cx = cx;
    c.cy = cy;
}

// OpenGL's camera axes against OpenCV's: y and z turned round.
Mat3 flipYZ(const Mat3& m) {
    return {m[0], m[1], m[2], -m[3], -m[4], -m[5], -m[6], -m[7], -m[8]};
}
} // namespace

std::array<double, 3> PinholeCamera::toCamera(const std::array<double, 3>& world) const {
    return times(transposed(toWorld),
                 {world[0] - position[0], world[1] - position[1], world[2] - position[2]});
}

std::array<double, 3> PinholeCamera::toWorldPoint(const std::array<double, 3>& camera) const {
    const Vec3 d = times(toWorld, camera);
    return {d[0] + position[0], d[1] + position[1], d[2] + position[2]};
}

double PinholeCamera::horizontalFieldOfView() const {
    return 2.0 * std::atan(0.5 * width / fx);
}

PinholeCamera pinholeOfCaptureCamera(const CameraMatrix& m, int imageSize) {
    PinholeCamera c;
    // The matrix's 3 × 3 block R (column-major in m) takes world into camera
    // axes; camera to world is its transpose, whose row i is m[4i .. 4i + 2].
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            c.toWorld[size_t(row * 3 + col)] = m[size_t(row * 4 + col)];
    c.position = cameraPosition(m);
    c.width = c.height = imageSize;
    c.fx = c.fy = 0.5 * imageSize;
    c.cx = c.cy = 0.5 * imageSize;
    return c;
}

PinholeCamera pinholeOfView(const CameraView& view) {
    const std::array<double, 16>& mv = view.modelview; // column-major
    const Mat3 worldToCamera{mv[0], mv[4], mv[8], mv[1], mv[5], mv[9], mv[2], mv[6], mv[10]};
    PinholeCamera c;
    c.toWorld = orthonormalColumns(transposed(worldToCamera), "the model-view rotation");
    const Vec3 t{mv[12], mv[13], mv[14]};
    const Vec3 p = times(c.toWorld, t);
    c.position = {-p[0], -p[1], -p[2]};
    const std::array<double, 16>& pr = view.projection;
    c.width = view.width;
    c.height = view.height;
    c.fx = pr[0] * view.width * 0.5;
    c.cx = (1.0 - pr[8]) * view.width * 0.5;
    c.fy = pr[5] * view.height * 0.5;
    c.cy = (1.0 + pr[9]) * view.height * 0.5;
    return c;
}

CameraView viewOfPinhole(const PinholeCamera& c) {
    CameraView v;
    v.width = c.width;
    v.height = c.height;
    const Mat3 worldToCamera = transposed(c.toWorld);
    const Vec3 t = times(worldToCamera, c.position);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            v.modelview[size_t(col * 4 + row)] = worldToCamera[size_t(row * 3 + col)];
        v.modelview[size_t(12 + row)] = -t[size_t(row)];
    }
    v.modelview[15] = 1.0;
    const double distance = std::sqrt(dot3(c.position, c.position));
    const double n = std::max(distance - 1.0, 0.01 * std::max(distance, 1e-3));
    const double f = distance + 1.0;
    v.projection[0] = 2.0 * c.fx / c.width;
    v.projection[8] = 1.0 - 2.0 * c.cx / c.width;
    v.projection[5] = 2.0 * c.fy / c.height;
    v.projection[9] = 2.0 * c.cy / c.height - 1.0;
    v.projection[10] = -(f + n) / (f - n);
    v.projection[11] = -1.0;
    v.projection[14] = -2.0 * f * n / (f - n);
    return v;
}

std::array<double, 16> nerfTransform(const PinholeCamera& c) {
    const Mat3& r = c.toWorld;
    return {r[0], r[1], r[2], c.position[0], r[3], r[4], r[5], c.position[1],
            r[6], r[7], r[8], c.position[2], 0,    0,    0,    1};
}

PinholeCamera pinholeOfNerfTransform(const std::array<double, 16>& m, int width, int height,
                                     double fx, double fy, double cx, double cy) {
    PinholeCamera c;
    c.toWorld = orthonormalColumns({m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]},
                                   "transform_matrix");
    c.position = {m[3], m[7], m[11]};
    for (double v : c.position)
        if (!std::isfinite(v)) throw QException(QStringLiteral("transform_matrix is not finite"));
    setIntrinsics(c, width, height, fx, fy, cx, cy);
    return c;
}

ColmapPose colmapPoseOf(const PinholeCamera& c) {
    const Mat3 r = flipYZ(transposed(c.toWorld)); // world to OpenCV camera
    const double rows[3][3] = {{r[0], r[1], r[2]}, {r[3], r[4], r[5]}, {r[6], r[7], r[8]}};
    const Quaternion q = Quaternion::fromMatrix(rows);
    const Vec3 t = times(r, c.position);
    ColmapPose pose;
    pose.quaternion = {q.w, q.x, q.y, q.z};
    pose.translation = {-t[0], -t[1], -t[2]};
    return pose;
}

PinholeCamera pinholeOfColmapPose(const ColmapPose& pose, int width, int height, double fx,
                                  double fy, double cx, double cy) {
    const auto& q = pose.quaternion;
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!std::isfinite(n) || n < 1e-12)
        throw QException(QStringLiteral("the image's quaternion is zero or not finite"));
    for (double v : pose.translation)
        if (!std::isfinite(v))
            throw QException(QStringLiteral("the image's translation is not finite"));
    const double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
    const Mat3 r{1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                 2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                 2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
    PinholeCamera c;
    const Mat3 glWorldToCamera = flipYZ(r);
    c.toWorld = transposed(glWorldToCamera);
    // The centre: −Rᵀ t.
    const Vec3 p = times(transposed(r), pose.translation);
    c.position = {-p[0], -p[1], -p[2]};
    setIntrinsics(c, width, height, fx, fy, cx, cy);
    return c;
}
