/*
 * Builds the light field in stages that depend on each other: probe the depth files, settle the
 * cameras' sphere, move the cameras into its units, triangulate their directions, then resample
 * the pictures on worker threads. The frame index ties the results together: source camera, light
 * field camera, mesh vertex and both output images of frame i all sit at i. The sphere and the
 * mesh are settled before a picture is decoded, so bad camera positions fail early. Workers share
 * an index counter and a failure flag; the calling thread waits, reports progress, joins them and
 * rethrows the first failure.
 */
#include "LightFieldImport.h"

#include "ImageCodes.h"
#include "QException.h"
#include "RegularFileOpen.h"
#include "SphericalTriangulation.h"
#include "WorkerThreads.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

namespace {

[[noreturn]] void fail(const QString& where, const QString& cause) {
    throw QException(where + QStringLiteral(": ") + cause);
}

// Compares the size the reader reports with the camera's before decoding, so a mismatch costs no
// decode. The two must agree because the camera's focal lengths and centre are in pixels of this
// picture. A size the reader cannot tell comes back invalid and fails the same test. The final
// conversion yields the format resample() asks for.
QImage readPicture(const PosedFrame& frame) {
    QFile file;
    if (const auto refusal = openRegularFile(file, frame.imagePath))
        fail(frame.imagePath, refusal->text);
    // The reader works through this pointer without owning the file, so `file` has to outlive it.
    QImageReader reader(&file);
    const QSize size = reader.size();
    if (size != QSize(frame.camera.width, frame.camera.height))
        fail(frame.imagePath, QStringLiteral("the picture is %1x%2 pixels, its camera %3x%4")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(frame.camera.width)
                                  .arg(frame.camera.height));
    QImage image;
    if (!reader.read(&image))
        fail(frame.imagePath, QStringLiteral("cannot decode it: ") + reader.errorString());
    return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

// One decimal below a tenth, none from there on: 0.034 gives "3.4%", 0.25 gives "25%".
QString percent(double share) {
    return QString::number(100.0 * share, 'f', share < 0.1 ? 1 : 0) + QLatin1Char('%');
}

} // namespace

namespace LightFieldImport {

// Uses the shorter focal length of each frame and the median over the frames, so a few unusual
// cameras do not set the size for the rest.
int automaticSize(const PosedDataset& dataset) {
    std::vector<double> focal;
    for (const PosedFrame& f : dataset.frames)
        focal.push_back(std::min(f.camera.fx, f.camera.fy));
    if (focal.empty()) return 256;
    // Only the middle element has to reach its sorted place. With an even count it is the upper of
    // the two middle ones: of 4 values, the third smallest.
    std::nth_element(focal.begin(), focal.begin() + long(focal.size() / 2), focal.end());
    // A pinhole of focal length f has f pixels a radian at its centre; the
    // hemisphere image of side N has N / 2.
    const int size = int(std::lround(2.0 * focal[focal.size() / 2] / 4.0)) * 4;
    // A median of 101 gives 202 / 4 = 50.5, rounded to 51, hence 204; a median of 300 gives 600,
    // cut to 512. Both limits are multiples of 4, so the result is one too.
    return std::clamp(size, 64, 512);
}

std::unique_ptr<LightField> run(const PosedDataset& dataset, const Settings& settings,
                                Report* report, const std::function<void(int, int)>& progress) {
    const auto start = std::chrono::steady_clock::now();
    const size_t count = dataset.frames.size();
    if (count == 0) fail(dataset.source, QStringLiteral("no frames"));
    // Opens each depth file once up front, so a missing one fails now and not after minutes of
    // resampling. The probe closes at the end of its iteration.
    for (const PosedFrame& f : dataset.frames) {
        QFile probe;
        if (const auto refusal = openRegularFile(probe, f.depthPath))
            fail(f.depthPath, refusal->text);
    }

    // The cameras' sphere, and their directions from its centre.
    std::vector<std::array<double, 3>> centres;
    for (const PosedFrame& f : dataset.frames)
        centres.push_back(f.camera.position);
    // An Orbicon export's record gives the sphere exactly, unless the caller sets it.
    std::optional<std::array<double, 3>> center = settings.center;
    std::optional<double> radius = settings.radius;
    // The record counts only when the caller set neither value. With just one of them set, the
    // record is ignored and the fit receives that one alone.
    const bool recorded = !center && !radius && dataset.units;
    if (recorded) {
        center = dataset.units->center;
        radius = dataset.units->scale;
    }
    SphereFit sphere;
    try {
        sphere = SphereFitting::fit(centres, center, radius);
    } catch (const QException& e) {
        fail(dataset.source, e.message());
    }
    const QString spread =
        QStringLiteral("camera distances from the centre (%1, %2, %3) vary by %4 of the radius %5 "
                       "(from %6 to %7)")
            .arg(sphere.center[0], 0, 'g', 4)
            .arg(sphere.center[1], 0, 'g', 4)
            .arg(sphere.center[2], 0, 'g', 4)
            .arg(percent(sphere.deviation))
            .arg(sphere.radius, 0, 'g', 4)
            .arg(sphere.nearest, 0, 'g', 4)
            .arg(sphere.farthest, 0, 'g', 4);
    // With the default limits a deviation of 0.034 passes here and earns the warning below, while
    // 0.12 is refused.
    if (sphere.deviation > settings.maxDeviation)
        fail(dataset.source, spread + QStringLiteral(": too far from a sphere for a light field "
                                                     "(at most %1; --center and --radius set the "
                                                     "sphere)")
                                          .arg(percent(settings.maxDeviation)));
    Report local;
    Report& out = report ? *report : local;
    // Clears what a reused report held. It is filled as the stages finish, so after a later throw
    // it holds partial results.
    out = Report{};
    out.sphere = sphere;
    out.recordedSphere = recorded;
    if (sphere.deviation > settings.warnDeviation)
        out.warnings << spread +
                            QStringLiteral(": each view is placed as if taken from the sphere");

    std::vector<PinholeCamera> sources;
    std::vector<SphericalTriangulation::Direction> directions;
    auto field = std::make_unique<LightField>();
    LightFieldParameterization& p = field->parameterization;
    p.type = 1;
    for (size_t i = 0; i < count; ++i) {
        // A copy, because the dataset stays in its own units while this camera moves into those of
        // the unit sphere. With centre 0 and radius 4, a camera at (0, 0, 4.2) becomes (0, 0,
        // 1.05).
        PinholeCamera c = dataset.frames[i].camera;
        for (int k = 0; k < 3; ++k)
            c.position[size_t(k)] =
                (c.position[size_t(k)] - sphere.center[size_t(k)]) / sphere.radius;
        const double l = std::sqrt(c.position[0] * c.position[0] + c.position[1] * c.position[1] +
                                   c.position[2] * c.position[2]);
        // Without a length there is no direction to divide out below. Written as a negation so
        // that NaN fails as well.
        if (!(l > 1e-6))
            fail(dataset.frames[i].name, QStringLiteral("the camera sits at the centre"));
        // The light field camera goes exactly onto the sphere, at (0, 0, 1) in the example, while
        // the source keeps its 1.05 so that its own rays stay right.
        const std::array<double, 3> v{c.position[0] / l, c.position[1] / l, c.position[2] / l};
        p.cameras.push_back(HemisphereResampler::cameraFor(c, v));
        directions.push_back(v);
        sources.push_back(c);
    }
    p.cameraCount = uint32_t(count);
    // The triangles index `directions`, whose order is that of p.cameras, so the indices serve as
    // camera numbers unchanged.
    std::vector<std::vector<int32_t>> levels;
    try {
        levels = SphericalTriangulation::levels(directions);
    } catch (const QException& e) {
        fail(dataset.source, e.message());
    }
    for (const auto& level : levels) {
        auto lod = std::make_unique<LightFieldLOD>();
        lod->indices = level;
        lod->indexCount = uint32_t(level.size());
        lod->findValidTriangles(p.cameraCount);
        out.levelTriangles.push_back(int(level.size() / 3));
        p.lods.push_back(std::move(lod));
    }
    p.lodCount = uint8_t(p.lods.size());
    out.levels = int(p.lods.size());
    // Distinct vertices of the last level; a camera absent from it belongs to no triangle there.
    const std::set<int32_t> meshed(levels.back().begin(), levels.back().end());
    if (meshed.size() < count)
        out.warnings << QStringLiteral(
                            "%1 of the %2 cameras are in no triangle of the finest level "
                            "(they repeat another's direction or sit over an uncovered "
                            "cap)")
                            .arg(count - meshed.size())
                            .arg(count);

    const int size = settings.size > 0 ? settings.size : automaticSize(dataset);
    out.size = size;
    auto set = std::make_unique<LightFieldImageSet>();
    set->imageCount = uint32_t(count);
    set->format = 35;
    set->width = set->height = set->depthWidth = set->depthHeight = uint32_t(size);
    set->compression = set->depthCompression = ImageCodes::Uncompressed;
    set->dataType = ImageCodes::UnsignedByte;
    set->depthDataType = settings.floatDepth ? ImageCodes::Float : ImageCodes::UnsignedByte;
    set->images.resize(count);
    set->depthImages.resize(count);
    uint64_t colorBytes = 0, depthBytes = 0;
    // Yields the byte counts used to allocate each frame's two buffers, so sizes, compression and
    // data types have to be set before it.
    set->computeImageSizes(&colorBytes, &depthBytes);

    std::atomic<int> next{0}, done{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable finished;
    std::exception_ptr failure;
    HemisphereResampler::Counts totals;
    LightFieldImageSet& images = *set;
    // Each thread runs this loop until the frames run out or one of them fails. Counts gather in
    // `mine` and are merged once at the end, which keeps the lock out of the pixel work.
    auto worker = [&]() {
        HemisphereResampler::Counts mine;
        try {
            // Testing `failed` first stops threads from claiming more frames after an error. The
            // atomic increment hands each index to one thread only.
            for (int i; !failed && (i = next++) < int(count);) {
                const PosedFrame& frame = dataset.frames[size_t(i)];
                const QImage picture = readPicture(frame);
                DepthMap depth;
                try {
                    depth = DepthMapFile::read(frame.depthPath, frame.camera.width,
                                               frame.camera.height, frame.depthScale);
                } catch (const QException& e) {
                    fail(frame.depthPath, e.message());
                }
                std::unique_ptr<uint8_t[]> color(new uint8_t[colorBytes]);
                std::unique_ptr<uint8_t[]> depthOut(new uint8_t[depthBytes]);
                HemisphereResampler::Target target;
                target.camera = p.cameras[size_t(i)];
                target.size = size;
                target.background = settings.background;
                target.color = color.get();
                // Exactly one of the two depth pointers is set, matching the depthDataType from
                // which depthBytes was computed.
                if (settings.floatDepth)
                    target.depthFloats = reinterpret_cast<float*>(depthOut.get());
                else
                    target.depthBytes = depthOut.get();
                // Dividing by the radius puts depths into the sphere's units: at radius 4 a depth
                // of 2 becomes 0.5.
                mine +=
                    HemisphereResampler::resample(sources[size_t(i)], picture, depth,
                                                  settings.depthKind, 1.0 / sphere.radius, target);
                // The vectors were resized beforehand and each thread stores at its own index, so
                // this needs no lock.
                images.images[size_t(i)] = std::move(color);
                images.depthImages[size_t(i)] = std::move(depthOut);
                ++done;
                // Notifying under the mutex prevents a lost wake-up: the waiting thread tests
                // `done` while holding it, so this notification cannot fall between its test and
                // its wait.
                std::lock_guard<std::mutex> lock(mutex);
                finished.notify_all();
            }
        } catch (...) {
            // An exception leaving a thread's function would end the program, so the first one is
            // kept for the calling thread and later ones are dropped.
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure) failure = std::current_exception();
            failed = true;
            finished.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex);
        totals += mine;
    };
    int threads =
        settings.threads > 0 ? settings.threads : int(std::thread::hardware_concurrency());
    // hardware_concurrency() may return 0, which becomes 1 here. `count` is at least 1 by now, so
    // the bounds are in order.
    threads = std::clamp(threads, 1, int(count));
    std::vector<std::thread> running = startWorkers(threads, worker);
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (done < int(count) && !failed) {
            // The timeout lets `progress` run about five times a second even while no frame
            // finishes.
            finished.wait_for(lock, std::chrono::milliseconds(200));
            if (progress) {
                // Released during the callback so that a slow one does not hold up workers that
                // need the mutex.
                lock.unlock();
                progress(done, int(count));
                lock.lock();
            }
        }
    }
    // Joining has to precede any use of `totals`: `done` can reach the count before the last
    // worker has merged its own. The workers also refer to this function's locals.
    for (std::thread& t : running)
        t.join();
    if (failure) std::rethrow_exception(failure);
    out.counts = totals;
    const int64_t withDepth = totals.object + totals.beyondSphere;
    // Only samples that had a depth are compared. With 300 on the object and 700 beyond the
    // sphere, 700 > 500 and the warning says 70%.
    if (withDepth > 0 && totals.beyondSphere > withDepth / 2)
        out.warnings << QStringLiteral(
                            "%1 of the depth samples lie outside the cameras' sphere and "
                            "became background: are the depth units (integer_depth_scale, "
                            "--depth-scale) and --depth-kind right?")
                            .arg(percent(double(totals.beyondSphere) / double(withDepth)));
    if (totals.object == 0)
        fail(dataset.source,
             QStringLiteral("no picture shows anything inside the cameras' sphere"));
    field->appendImageSet(std::move(set));
    field->backgroundColor = {settings.background[0], settings.background[1],
                              settings.background[2], 1.0f};
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return field;
}

} // namespace LightFieldImport
