#include "ReferenceRenderer.h"

#include "CMatrix.h"
#include "PixelSamples.h"
#include "QException.h"
#include "Turntable.h"
#include "WorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

namespace {
Vec3 unprojectPoint(const CMatrix& inverse, double x, double y, double z) {
    const CVector p = inverse * CVector(x, y, z, 1.0);
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
}

// Whether every line of sight through the picture is finite: the corners of
// clip space unproject to points of one sign of w, none at infinity (w is
// linear across clip space, so the inside follows). A far plane at infinity or
// matrices beyond double range fail here instead of handing NaN rays to Embree.
bool finiteLinesOfSight(const CMatrix& inverse) {
    double firstW = 0.0;
    for (double x : {-1.0, 1.0})
        for (double y : {-1.0, 1.0})
            for (double z : {-1.0, 1.0}) {
                const CVector p = inverse * CVector(x, y, z, 1.0);
                for (int k = 0; k < 4; ++k)
                    if (!std::isfinite(p[k])) return false;
                if (p[3] == 0.0 || (firstW != 0.0 && (p[3] > 0.0) != (firstW > 0.0))) return false;
                firstW = p[3];
            }
    return true;
}
} // namespace

QImage ReferenceRenderer::render(const Camera& camera, const std::array<float, 4>& background,
                                 double turnDegrees, int samples, Progress* progress) const {
    const PixelSamples pattern(std::max(1, samples));
    if (camera.width < 1 || camera.height < 1 || camera.width > kMaxSize ||
        camera.height > kMaxSize)
        throw QException(QStringLiteral("the picture size %1x%2 is not between 1x1 and %3x%3")
                             .arg(camera.width)
                             .arg(camera.height)
                             .arg(kMaxSize));
    // Clip space back to the light field's coordinates; a singular matrix
    // throws with CMatrix's message.
    const CMatrix inverse = (CMatrix::fromColumnMajor(camera.projection.data()) *
                             CMatrix::fromColumnMajor(camera.modelview.data()))
                                .getInverse();
    if (!finiteLinesOfSight(inverse))
        throw QException(QStringLiteral("the camera's matrices give lines of sight that are not "
                                        "finite (a far plane at infinity?)"));
    const Turntable turn(turnDegrees);

    QImage image(camera.width, camera.height, QImage::Format_RGB888);
    if (image.isNull())
        throw QException(
            QStringLiteral("no memory for a %1x%2 picture").arg(camera.width).arg(camera.height));
    // The workers write their own rows through one pointer taken here: QImage's
    // own row access may copy the image and is not for several threads at once.
    uchar* const bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const RayTracer::Color back{background[0], background[1], background[2]};
    std::atomic<int> nextRow{0};
    auto worker = [&]() {
        for (int row; (row = nextRow++) < camera.height;) {
            if (progress && progress->cancelled) return;
            uchar* line = bits + row * bytesPerLine;
            for (int x = 0; x < camera.width; ++x) {
                // The mean of the pixel's stratified rays.
                RayTracer::Color sum{0.0f, 0.0f, 0.0f};
                for (const PixelSamples::Offset& offset : pattern.offsets()) {
                    const double ndcY = 1.0 - 2.0 * (row + offset.y) / camera.height;
                    const double ndcX = 2.0 * (x + offset.x) / camera.width - 1.0;
                    const Vec3 nearPoint = unprojectPoint(inverse, ndcX, ndcY, -1.0);
                    const Vec3 farPoint = unprojectPoint(inverse, ndcX, ndcY, 1.0);
                    RTCRayHit ray;
                    RayTracer::setRay(ray, turn.toModel(nearPoint),
                                      turn.toModel(farPoint - nearPoint), 1.0f);
                    RayTracer::Color color;
                    m_tracer.trace(ray, back, &color);
                    for (int k = 0; k < 3; ++k)
                        sum[size_t(k)] += color[size_t(k)];
                }
                for (int k = 0; k < 3; ++k)
                    line[3 * x + k] = uchar(std::lround(
                        std::clamp(sum[size_t(k)] / float(pattern.count()), 0.0f, 1.0f) * 255.0f));
            }
            if (progress) ++progress->rowsDone;
        }
    };
    const int threadCount =
        std::max(1, std::min(int(std::thread::hardware_concurrency()), camera.height));
    // Rows come from a shared counter: with fewer threads (or none) it only takes longer.
    std::vector<std::thread> threads = startWorkers(threadCount, worker);
    for (std::thread& t : threads)
        t.join();
    if (progress && progress->cancelled) return QImage();
    return image;
}
