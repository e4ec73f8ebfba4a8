#include "LightFieldMaker.h"

#include "CameraSphere.h"
#include "HemisphereProjection.h"
#include "ImageCodes.h"
#include "PixelSamples.h"
#include "QException.h"
#include "Turntable.h"
#include "WorkerThreads.h"

#include <QString>

#include <squish.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

// The compression code of a choice for colour images of `channels`: DXT1 has a
// code for RGB and one for RGBA.
uint32_t compressionCode(LightFieldMaker::ColorCompression compression, int channels) {
    switch (compression) {
    case LightFieldMaker::ColorCompression::Dxt1:
        return channels == 4 ? ImageCodes::Dxt1Rgba : ImageCodes::Dxt1Rgb;
    case LightFieldMaker::ColorCompression::Dxt5:
        return ImageCodes::Dxt5;
    case LightFieldMaker::ColorCompression::None:
        break;
    }
    return ImageCodes::Uncompressed;
}

double secondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Rays traced together: enough for Embree's stream interface to group them,
// few enough to stay in the cache.
constexpr size_t kBatchRays = 1024;

uint8_t toByte(float v) {
    return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Which pixels lie inside the projection's disc (by their centre) and how many
// rays a camera casts: the same for every camera. A sample of a rim pixel that
// falls outside the disc is left out; a pixel with none inside falls back to
// its centre ray.
struct PixelFootprint {
    std::vector<uint8_t> inside;
    uint64_t raysPerCamera = 0;
    PixelFootprint(int width, int height, const PixelSamples& samples) {
        inside.resize(size_t(width) * height);
        CameraMatrix identity{};
        identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
        Vec3 s;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t i = size_t(y) * width + x;
                inside[i] = HemisphereProjection::unproject(
                    identity, HemisphereProjection::pixelCentre(x, y, width, height), &s);
                if (!inside[i]) continue;
                uint64_t rays = 0;
                for (const PixelSamples::Offset& o : samples.offsets())
                    rays += HemisphereProjection::unproject(
                        identity, HemisphereProjection::pixelPoint(x, y, width, height, o.x, o.y),
                        &s);
                raysPerCamera += std::max<uint64_t>(rays, 1);
            }
    }
};

} // namespace

LightFieldMaker::LightFieldMaker(const Settings& settings) : m_settings(settings) {
    if (settings.subdivisions < 0 || settings.subdivisions > CameraSphere::kMaxSubdivisions)
        throw QException(QStringLiteral("subdivisions must be 0 to %1, not %2")
                             .arg(CameraSphere::kMaxSubdivisions)
                             .arg(settings.subdivisions));
    if (settings.width < 1 || settings.height < 1 || settings.width > 8192 ||
        settings.height > 8192)
        throw QException(QStringLiteral("image size %1x%2 is not within 1 to 8192")
                             .arg(settings.width)
                             .arg(settings.height));
    if (settings.format != 35 && settings.format != 39)
        throw QException(
            QStringLiteral("format must be 35 (RGB) or 39 (RGBA), not %1").arg(settings.format));
    const int channels = ImageCodes::channelsOf(settings.format);
    const ImageCodes::CompressionFacts& code =
        *ImageCodes::compressionFacts(compressionCode(settings.compression, channels));
    // DXT1 has a code for either layout; DXT5 takes RGBA only.
    if (code.channels && code.channels != channels)
        throw QException(QStringLiteral("DXT5 compression needs RGBA images (format 39)"));
    (void)PixelSamples{settings.samples}; // throws for a count out of range
    m_sphereCameras = uint32_t(CameraSphere(settings.subdivisions).positions().size());
    if (m_settings.lastCamera < 0) m_settings.lastCamera = int(m_sphereCameras) - 1;
    if (m_settings.firstCamera < 0 || m_settings.firstCamera > m_settings.lastCamera ||
        m_settings.lastCamera >= int(m_sphereCameras))
        throw QException(QStringLiteral("cameras %1 to %2 are not within the %3 cameras (0 to %4)")
                             .arg(m_settings.firstCamera)
                             .arg(m_settings.lastCamera)
                             .arg(m_sphereCameras)
                             .arg(m_sphereCameras - 1));
}

bool LightFieldMaker::partial() const {
    return m_settings.lastCamera - m_settings.firstCamera + 1 < int(m_sphereCameras);
}

std::unique_ptr<LightFieldImageSet> LightFieldMaker::emptyImageSet(uint32_t cameraCount) const {
    auto set = std::make_unique<LightFieldImageSet>();
    const uint32_t compression =
        compressionCode(m_settings.compression, ImageCodes::channelsOf(m_settings.format));
    set->imageCount = cameraCount;
    set->format = m_settings.format;
    set->width = uint32_t(m_settings.width);
    set->height = uint32_t(m_settings.height);
    set->compression = compression;
    set->dataType =
        ImageCodes::blockBytes(compression) ? ImageCodes::CompressedOnly : ImageCodes::UnsignedByte;
    set->depthWidth = set->width;
    set->depthHeight = set->height;
    set->depthCompression = ImageCodes::Uncompressed;
    set->depthDataType = m_settings.floatDepth ? ImageCodes::Float : ImageCodes::UnsignedByte;
    set->images.resize(cameraCount);
    set->depthImages.resize(cameraCount);
    return set;
}

std::unique_ptr<LightField>
LightFieldMaker::make(const std::vector<SetSource>& sets,
                      const std::function<void(const Progress&)>& progress) {
    const Clock::time_point start = Clock::now();
    const CameraSphere sphere(m_settings.subdivisions);
    auto field = std::make_unique<LightField>();
    sphere.fill(field->parameterization);
    field->backgroundColor = m_settings.background;
    // The range's cameras; a partial field keeps only them.
    const uint32_t firstCamera = uint32_t(m_settings.firstCamera);
    const uint32_t cameraCount = uint32_t(m_settings.lastCamera) - firstCamera + 1;
    const std::vector<CameraMatrix> cameras(field->parameterization.cameras.begin() + firstCamera,
                                            field->parameterization.cameras.begin() + firstCamera +
                                                cameraCount);
    if (partial()) {
        LightFieldParameterization& p = field->parameterization;
        p.cameras = cameras;
        p.cameraCount = cameraCount;
        p.lods.clear();
        p.lodCount = 0;
    }

    std::vector<LightFieldImageSet*> imageSets;
    for (size_t k = 0; k < sets.size(); ++k) {
        if (!sets[k].tracer) throw QException(QStringLiteral("image set %1 has no model").arg(k));
        auto set = emptyImageSet(cameraCount);
        imageSets.push_back(set.get());
        field->appendImageSet(std::move(set));
    }
    uint64_t colorBytes = 0, depthBytes = 0;
    if (!imageSets.empty()) imageSets.front()->computeImageSizes(&colorBytes, &depthBytes);

    const int width = m_settings.width, height = m_settings.height;
    const PixelSamples samples(m_settings.samples);
    const PixelFootprint footprint(width, height, samples);
    const int channels = ImageCodes::channelsOf(m_settings.format);
    const bool rgba = channels == 4;
    const RayTracer::Color background{m_settings.background[0], m_settings.background[1],
                                      m_settings.background[2]};
    const uint8_t backgroundBytes[4] = {
        toByte(m_settings.background[0]), toByte(m_settings.background[1]),
        toByte(m_settings.background[2]), toByte(m_settings.background[3])};
    const float backgroundAlpha = m_settings.background[3];
    // Coverage in alpha, where alpha has more than one bit (see Settings::format).
    const bool coverage = rgba && m_settings.compression != ColorCompression::Dxt1;
    // S3TC images are made as RGBA and compressed through squish.
    const int squishFlags =
        ImageCodes::compressionFacts(compressionCode(m_settings.compression, channels))
            ->squishFlags;

    const int jobCount = int(sets.size() * cameraCount);
    std::atomic<int> nextJob{0}, jobsDone{0};
    std::atomic<uint64_t> raysDone{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable finished;
    std::exception_ptr failure;
    Statistics totals;

    auto worker = [&]() {
        double traceTime = 0.0, shadeTime = 0.0, writeTime = 0.0;
        // One batch of rays: whole pixels of a row, up to kBatchRays rays.
        std::vector<RTCRayHit> rays;
        rays.reserve(kBatchRays + size_t(samples.count()));
        std::vector<RayTracer::Color> sampleColor;
        std::vector<float> sampleDepth;
        std::vector<size_t> pixelEnd(static_cast<size_t>(width)); // its rays end here
        std::vector<uint8_t> rgbaImage;                           // squish input: 4 bytes a pixel
        try {
            for (int job; !failed && (job = nextJob++) < jobCount;) {
                const size_t setIndex = size_t(job) / cameraCount;
                const uint32_t camera = uint32_t(job) % cameraCount;
                const RayTracer& tracer = *sets[setIndex].tracer;
                const Turntable turn(sets[setIndex].turnDegrees);
                const CameraMatrix& m = cameras[camera];
                const Vec3 position(cameraPosition(m));
                const Vec3 origin = turn.toModel(position);
                LightFieldImageSet& set = *imageSets[setIndex];
                // Every byte is written below, so the arrays are left uninitialised.
                std::unique_ptr<uint8_t[]> color(new uint8_t[colorBytes]);
                std::unique_ptr<uint8_t[]> depth(new uint8_t[depthBytes]);
                uint8_t* colorOut = color.get();
                if (squishFlags) {
                    rgbaImage.resize(size_t(width) * height * 4);
                    colorOut = rgbaImage.data();
                }
                const int outChannels = squishFlags ? 4 : channels;

                for (int y = 0; y < height; ++y) {
                    const size_t rowStart = size_t(y) * width;
                    for (int x0 = 0, x1 = 0; x0 < width; x0 = x1) {
                        const Clock::time_point t0 = Clock::now();
                        rays.clear();
                        for (; x1 < width && rays.size() < kBatchRays; ++x1) {
                            if (footprint.inside[rowStart + x1]) {
                                const size_t first = rays.size();
                                Vec3 s;
                                for (const PixelSamples::Offset& o : samples.offsets())
                                    if (HemisphereProjection::unproject(
                                            m,
                                            HemisphereProjection::pixelPoint(x1, y, width, height,
                                                                             o.x, o.y),
                                            &s)) {
                                        rays.emplace_back();
                                        RayTracer::setRay(rays.back(), origin,
                                                          turn.toModel(s - position), 1.0f);
                                    }
                                if (rays.size() == first) {
                                    HemisphereProjection::unproject(
                                        m, HemisphereProjection::pixelCentre(x1, y, width, height),
                                        &s);
                                    rays.emplace_back();
                                    RayTracer::setRay(rays.back(), origin,
                                                      turn.toModel(s - position), 1.0f);
                                }
                            }
                            pixelEnd[size_t(x1)] = rays.size();
                        }
                        tracer.intersectCoherent(rays.data(), unsigned(rays.size()));
                        const Clock::time_point t1 = Clock::now();
                        sampleColor.resize(rays.size());
                        sampleDepth.resize(rays.size());
                        for (size_t i = 0; i < rays.size(); ++i) {
                            const bool hit = rays[i].hit.geomID != RTC_INVALID_GEOMETRY_ID;
                            sampleColor[i] = hit ? tracer.shade(rays[i]) : background;
                            sampleDepth[i] = hit ? rays[i].ray.tfar : 1.0f;
                        }
                        const Clock::time_point t2 = Clock::now();
                        for (int x = x0; x < x1; ++x) {
                            const size_t pixel = rowStart + x;
                            const size_t first = x == x0 ? 0 : pixelEnd[size_t(x) - 1];
                            const size_t end = pixelEnd[size_t(x)];
                            // Colour and coverage are the means over the samples;
                            // the depth is one surface's.
                            float color[3] = {0.0f, 0.0f, 0.0f};
                            size_t hits = 0;
                            for (size_t i = first; i < end; ++i) {
                                hits += sampleDepth[i] < 1.0f;
                                for (int c = 0; c < 3; ++c)
                                    color[c] += sampleColor[i][size_t(c)];
                            }
                            uint8_t* out = colorOut + pixel * outChannels;
                            if (hits > 0) {
                                const float n = float(end - first);
                                for (int c = 0; c < 3; ++c)
                                    out[c] = toByte(color[c] / n);
                                if (outChannels == 4)
                                    out[3] = coverage ? toByte(float(hits) / n)
                                             : rgba
                                                 ? toByte((hits + (n - hits) * backgroundAlpha) / n)
                                                 : 255;
                            } else {
                                std::memcpy(out, backgroundBytes, size_t(outChannels));
                                // DXT1 of RGB images has no alpha: background stays opaque.
                                if (outChannels == 4 && !rgba) out[3] = 255;
                                if (coverage) out[3] = 0;
                            }
                            const float t =
                                hits > 0
                                    ? PixelSamples::coveredDepth(&sampleDepth[first], end - first)
                                    : 1.0f;
                            if (m_settings.floatDepth)
                                std::memcpy(depth.get() + pixel * 4, &t, 4);
                            else
                                depth[pixel] = toByte(t);
                        }
                        const Clock::time_point t3 = Clock::now();
                        traceTime += secondsBetween(t0, t1);
                        shadeTime += secondsBetween(t1, t2);
                        writeTime += secondsBetween(t2, t3);
                    }
                }
                const Clock::time_point w0 = Clock::now();
                if (squishFlags)
                    squish::CompressImage(rgbaImage.data(), width, height, color.get(),
                                          squishFlags);
                set.images[camera] = std::move(color);
                set.depthImages[camera] = std::move(depth);
                writeTime += secondsBetween(w0, Clock::now());
                raysDone += footprint.raysPerCamera;
                if (++jobsDone == jobCount) {
                    std::lock_guard<std::mutex> lock(mutex);
                    finished.notify_all();
                }
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure) failure = std::current_exception();
            failed = true;
            finished.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex);
        totals.traceSeconds += traceTime;
        totals.shadeSeconds += shadeTime;
        totals.writeSeconds += writeTime;
    };

    int threadCount =
        m_settings.threads > 0 ? m_settings.threads : int(std::thread::hardware_concurrency());
    threadCount = std::max(1, std::min(threadCount, std::max(1, jobCount)));
    std::vector<std::thread> threads = startWorkers(threadCount, worker);
    threadCount = std::max(1, int(threads.size()));

    auto report = [&]() {
        if (!progress) return;
        Progress p;
        p.camerasDone = jobsDone;
        p.camerasTotal = jobCount;
        p.rays = raysDone;
        p.seconds = secondsBetween(start, Clock::now());
        progress(p);
    };
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (jobsDone < jobCount && !failed) {
            finished.wait_for(lock, std::chrono::milliseconds(250));
            lock.unlock();
            report();
            lock.lock();
        }
    }
    for (std::thread& t : threads)
        t.join();
    if (failure) std::rethrow_exception(failure);
    if (jobCount == 0) report();

    totals.rays = raysDone;
    totals.threads = threadCount;
    totals.wallSeconds = secondsBetween(start, Clock::now());
    m_statistics = totals;
    return field;
}
