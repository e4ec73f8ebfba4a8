// Light field making: rays per second of the maker against a minimal Embree
// loop casting the same rays without shading or writing (one ray at a time,
// and through the stream interface), with one and with 2 × 2 rays a pixel; the
// split of the maker's time, and the time of `lfkit make --demo` with its
// defaults.
#include "CameraSphere.h"
#include "DemoScene.h"
#include "HemisphereProjection.h"
#include "LightFieldMaker.h"
#include "PixelSamples.h"
#include "RayTracer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {
// Every camera's rays (samples × samples a pixel, as the maker spreads them),
// intersected and nothing else, on as many threads as the maker uses: one
// rtcIntersect1 a ray, or batches through the stream interface.
double baselineSeconds(const RayTracer& tracer, int subdivisions, int size, int samples,
                       bool stream, int threads, uint64_t* rays) {
    const CameraSphere sphere(subdivisions);
    std::vector<CameraMatrix> cameras;
    for (const Vec3& p : sphere.positions())
        cameras.push_back(CameraSphere::cameraMatrix(p));
    std::vector<Vec3> directions;
    CameraMatrix identity{};
    identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
    const PixelSamples pattern(samples);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (const PixelSamples::Offset& o : pattern.offsets()) {
                Vec3 d;
                if (HemisphereProjection::unproject(
                        identity, HemisphereProjection::pixelPoint(x, y, size, size, o.x, o.y), &d))
                    directions.push_back(d);
            }
    std::atomic<int> next{0};
    std::atomic<uint64_t> hits{0};
    const auto start = std::chrono::steady_clock::now();
    auto worker = [&]() {
        uint64_t h = 0;
        std::vector<RTCRayHit> batch(1024);
        for (int c; (c = next++) < int(cameras.size());) {
            const CameraMatrix& m = cameras[size_t(c)];
            const Vec3 v(cameraPosition(m));
            for (size_t first = 0; first < directions.size(); first += batch.size()) {
                const size_t n = std::min(batch.size(), directions.size() - first);
                for (size_t i = 0; i < n; ++i)
                    RayTracer::setRay(
                        batch[i], v, HemisphereProjection::fromCamera(m, directions[first + i]) - v,
                        1.0f);
                if (stream)
                    tracer.intersectCoherent(batch.data(), unsigned(n));
                else
                    for (size_t i = 0; i < n; ++i)
                        tracer.intersect(batch[i]);
                for (size_t i = 0; i < n; ++i)
                    h += batch[i].hit.geomID != RTC_INVALID_GEOMETRY_ID;
            }
        }
        hits += h;
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(worker);
    for (auto& t : pool)
        t.join();
    *rays = uint64_t(cameras.size()) * directions.size();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CaptureModel demo = DemoScene::make();
    demo.fitToRadius(CaptureModel::kDefaultRadius);
    std::printf("demo scene: %zu triangles; %u threads\n", demo.triangleCount(),
                std::thread::hardware_concurrency());
    const RayTracer tracer(std::move(demo));

    // lfkit make's default is 2 × 2 samples a pixel.
    struct Case {
        int subdivisions, size, samples;
        LightFieldMaker::ColorCompression compression;
        const char* name;
    } cases[] = {{3, 256, 1, LightFieldMaker::ColorCompression::None, "s3 256 1x1"},
                 {3, 256, 2, LightFieldMaker::ColorCompression::None, "s3 256 2x2"},
                 {3, 256, 2, LightFieldMaker::ColorCompression::Dxt1, "s3 256 2x2 dxt1"},
                 {2, 128, 1, LightFieldMaker::ColorCompression::None, "s2 128 1x1"},
                 {2, 128, 2, LightFieldMaker::ColorCompression::None, "s2 128 2x2"}};
    std::printf("\nbaseline: the same rays, rtcIntersect1 each; stream: rtcIntersect1M batches "
                "of 1024\n");
    std::printf("%-18s %10s %10s %10s %7s %8s %8s %8s %8s\n", "case", "maker", "baseline", "stream",
                "ratio", "trace%", "shade%", "write%", "wall s");
    for (const Case& c : cases) {
        LightFieldMaker::Settings settings;
        settings.subdivisions = c.subdivisions;
        settings.width = settings.height = c.size;
        settings.samples = c.samples;
        settings.compression = c.compression;
        LightFieldMaker maker(settings);
        // A warm-up run, then the measured ones (best of three for each).
        maker.make({{&tracer, 0.0}});
        double makerBest = 1e30, baseBest = 1e30, streamBest = 1e30;
        LightFieldMaker::Statistics stats;
        uint64_t baseRays = 0;
        for (int i = 0; i < 3; ++i) {
            maker.make({{&tracer, 0.0}});
            if (maker.statistics().wallSeconds < makerBest) {
                makerBest = maker.statistics().wallSeconds;
                stats = maker.statistics();
            }
            baseBest = std::min(baseBest, baselineSeconds(tracer, c.subdivisions, c.size, c.samples,
                                                          false, stats.threads, &baseRays));
            streamBest =
                std::min(streamBest, baselineSeconds(tracer, c.subdivisions, c.size, c.samples,
                                                     true, stats.threads, &baseRays));
        }
        const double makerRate = stats.rays / makerBest, baseRate = baseRays / baseBest;
        const double busy = stats.traceSeconds + stats.shadeSeconds + stats.writeSeconds;
        std::printf("%-18s %6.1f M/s %6.1f M/s %6.1f M/s %7.2f %7.1f%% %7.1f%% %7.1f%% %8.2f\n",
                    c.name, makerRate / 1e6, baseRate / 1e6, baseRays / streamBest / 1e6,
                    makerRate / baseRate, 100 * stats.traceSeconds / busy,
                    100 * stats.shadeSeconds / busy, 100 * stats.writeSeconds / busy, makerBest);
    }

    // Writing the file: the s3 256 light field into memory.
    {
        LightFieldMaker::Settings settings;
        LightFieldMaker maker(settings);
        auto field = maker.make({{&tracer, 0.0}});
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QElapsedTimer timer;
        timer.start();
        field->write(buffer);
        std::printf("\nwriting the s3 256 file (%.1f MiB) into memory: %.2f s\n",
                    buffer.size() / 1048576.0, timer.nsecsElapsed() / 1e9);
    }

    // The whole command, as a user runs it (lfkit beside the benchmarks in the build tree).
    const QString lfkit = QCoreApplication::applicationDirPath() + "/../tools/lfkit/lfkit";
    if (QFileInfo(lfkit).isExecutable()) {
        QTemporaryDir dir;
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(lfkit, {"make", "--demo", "-o", dir.filePath("demo.lfs")});
        process.waitForFinished(600000);
        std::printf("lfkit make --demo: %.2f s (exit %d)\n  %s", timer.nsecsElapsed() / 1e9,
                    process.exitCode(), process.readAllStandardOutput().constData());
    } else {
        std::printf("lfkit not found at %s; build it to time the command\n", qPrintable(lfkit));
    }
    return 0;
}
