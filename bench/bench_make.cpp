// Light field making: rays per second of the maker against a minimal Embree
// loop casting the same rays without shading or writing, the split of the
// maker's time, and the time of `lfkit make --demo --subdivisions 3 --size 256`.
#include "CameraSphere.h"
#include "DemoScene.h"
#include "HemisphereProjection.h"
#include "LightFieldMaker.h"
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
// Every camera's rays, intersected and nothing else, on as many threads as the maker uses.
double baselineSeconds(const RayTracer& tracer, int subdivisions, int size, int threads,
                       uint64_t* rays) {
    const CameraSphere sphere(subdivisions);
    std::vector<CameraMatrix> cameras;
    for (const Vec3& p : sphere.positions())
        cameras.push_back(CameraSphere::cameraMatrix(p));
    std::vector<Vec3> directions;
    CameraMatrix identity{};
    identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Vec3 d;
            if (HemisphereProjection::unproject(
                    identity, HemisphereProjection::pixelCentre(x, y, size, size), &d))
                directions.push_back(d);
        }
    std::atomic<int> next{0};
    std::atomic<uint64_t> hits{0};
    const auto start = std::chrono::steady_clock::now();
    auto worker = [&]() {
        uint64_t h = 0;
        for (int c; (c = next++) < int(cameras.size());) {
            const CameraMatrix& m = cameras[size_t(c)];
            const Vec3 v(cameraPosition(m));
            for (const Vec3& d : directions) {
                RTCRayHit ray;
                RayTracer::setRay(ray, v, HemisphereProjection::fromCamera(m, d) - v, 1.0f);
                tracer.intersect(ray);
                h += ray.hit.geomID != RTC_INVALID_GEOMETRY_ID;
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

    struct Case {
        int subdivisions, size;
        LightFieldMaker::ColorCompression compression;
        const char* name;
    } cases[] = {{3, 256, LightFieldMaker::ColorCompression::None, "s3 256 uncompressed"},
                 {3, 256, LightFieldMaker::ColorCompression::Dxt1, "s3 256 dxt1"},
                 {2, 128, LightFieldMaker::ColorCompression::None, "s2 128 uncompressed"}};
    std::printf("\n%-22s %10s %10s %7s %8s %8s %8s %8s\n", "case", "maker", "baseline", "ratio",
                "trace%", "shade%", "write%", "wall s");
    for (const Case& c : cases) {
        LightFieldMaker::Settings settings;
        settings.subdivisions = c.subdivisions;
        settings.width = settings.height = c.size;
        settings.compression = c.compression;
        LightFieldMaker maker(settings);
        // A warm-up run, then the measured ones (best of three for both).
        maker.make({{&tracer, 0.0}});
        double makerBest = 1e30, baseBest = 1e30;
        LightFieldMaker::Statistics stats;
        uint64_t baseRays = 0;
        for (int i = 0; i < 3; ++i) {
            maker.make({{&tracer, 0.0}});
            if (maker.statistics().wallSeconds < makerBest) {
                makerBest = maker.statistics().wallSeconds;
                stats = maker.statistics();
            }
            baseBest = std::min(baseBest, baselineSeconds(tracer, c.subdivisions, c.size,
                                                          stats.threads, &baseRays));
        }
        const double makerRate = stats.rays / makerBest, baseRate = baseRays / baseBest;
        const double busy = stats.traceSeconds + stats.shadeSeconds + stats.writeSeconds;
        std::printf("%-22s %7.1f M/s %7.1f M/s %7.2f %7.1f%% %7.1f%% %7.1f%% %8.2f\n", c.name,
                    makerRate / 1e6, baseRate / 1e6, makerRate / baseRate,
                    100 * stats.traceSeconds / busy, 100 * stats.shadeSeconds / busy,
                    100 * stats.writeSeconds / busy, makerBest);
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
        process.start(lfkit, {"make", "--demo", "--subdivisions", "3", "--size", "256", "-o",
                              dir.filePath("demo.lfs")});
        process.waitForFinished(600000);
        std::printf("lfkit make --demo --subdivisions 3 --size 256: %.2f s (exit %d)\n  %s",
                    timer.nsecsElapsed() / 1e9, process.exitCode(),
                    process.readAllStandardOutput().constData());
    } else {
        std::printf("lfkit not found at %s; build it to time the command\n", qPrintable(lfkit));
    }
    return 0;
}
