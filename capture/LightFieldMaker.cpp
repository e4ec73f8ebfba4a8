/*
 * Renders the images of a light field with worker threads and hands them on in file order. make()
 * and write() both build the field's records with emptyField() and then start a Run. Its threads
 * claim numbered bands of camera images, trace and shade them, and store the pixels in a ring of
 * image slots. The calling thread takes finished cameras from the ring through next(), and each
 * delivery frees a slot for a later camera. next() has to be called once for each camera of each
 * set before finish(), which joins the threads and keeps the statistics.
 */
#include "LightFieldMaker.h"

#include "CameraRays.h"
#include "CameraSphere.h"
#include "DxtCompressor.h"
#include "HemisphereProjection.h"
#include "ImageCodes.h"
#include "PixelSamples.h"
#include "QException.h"
#include "RayLayout.h"
#include "Turntable.h"
#include "WorkerThreads.h"

#include <QString>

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
#include <type_traits>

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

// std::lround of the clamped value times 255, without the call: for x ≥ 0,
// x + 0.5 in double is exact, so truncation rounds halves up as lround does.
// (NaN, which lround leaves to the platform, gives 0 as it does on x86.)
uint8_t toByte(float v) {
    // 0.5 gives 127.5 and so 128; 1.0 gives 255.5, which truncates to 255. A NaN passes through
    // the clamp, since both its comparisons are false, and fails the test below before it could
    // reach the cast to int.
    const float x = std::clamp(v, 0.0f, 1.0f) * 255.0f;
    return x >= 0.0f ? uint8_t(int(double(x) + 0.5)) : 0;
}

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
    // compressionCode picks the DXT1 code by channel count, so the test below can only fail for a
    // code tied to one layout whatever the format. A `channels` of 0 in the facts accepts both.
    const ImageCodes::CompressionFacts& code =
        *ImageCodes::compressionFacts(compressionCode(settings.compression, channels));
    // DXT1 has a code for either layout; DXT5 takes RGBA only.
    if (code.channels && code.channels != channels)
        throw QException(QStringLiteral("DXT5 compression needs RGBA images (format 39)"));
    (void)PixelSamples{settings.samples}; // throws for a count out of range
    m_sphereCameras = uint32_t(CameraSphere(settings.subdivisions).positions().size());
    // The stored copy gets the real index, so partial(), emptyField() and the check below never
    // see a negative last camera.
    if (m_settings.lastCamera < 0) m_settings.lastCamera = int(m_sphereCameras) - 1;
    // From here on 0 ≤ firstCamera ≤ lastCamera < m_sphereCameras holds, which emptyField() relies
    // on when it cuts the range out of the camera list.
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

// Fills in only the description; the image arrays get `cameraCount` empty entries. Calls with a
// count of 0 serve to compute the byte sizes of one image.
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

// Shared by two sides: the workers run work(), and the thread that owns the Run calls next() and
// finish(). It keeps references to the maker, the sets and the cameras, so these must outlive it.
class LightFieldMaker::Run {
public:
    using Take = std::function<void(const uint8_t* color, const uint8_t* depth)>;

    Run(LightFieldMaker& maker, const std::vector<SetSource>& sets,
        const std::vector<CameraMatrix>& cameras,
        const std::function<void(const Progress&)>& progress);
    // The threads use this object's members, so they are joined before those go. This also covers
    // leaving make() or write() by an exception, and does no harm after finish().
    ~Run() { stop(); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Waits for the next camera in file order (sets in order, their cameras in
    // order) and hands its images to `take` on the calling thread; rethrows
    // what stopped a worker.
    void next(const Take& take);
    // After the last camera: joins the threads, keeps the statistics.
    void finish();

private:
    // A camera being traced: its images, and the bands still to trace.
    struct Slot {
        // Reused by every m_window-th camera, so the bytes are valid for `take` only during its
        // call.
        std::unique_ptr<uint8_t[]> color, depth;
        std::atomic<int> bandsLeft{0};
    };
    // One thread's buffers and times.
    struct Worker {
        // These buffers are resized for each batch and keep their capacity, so a thread soon stops
        // allocating.
        std::vector<RTCRayHit> rays;
        std::vector<Vec3> directions;
        std::vector<float> dirX, dirY, dirZ; // the rays' directions in the model's frame
        std::vector<RayTracer::Color> sampleColor;
        std::vector<float> sampleDepth;
        std::vector<uint8_t> rgba; // a band as RGBA, for squish
        std::unique_ptr<DxtCompressor> compressor;
        double traceTime = 0.0, shadeTime = 0.0, writeTime = 0.0;
    };

    void work();
    void traceBand(Worker& w, int cameraJob, int band, Slot& slot);
    void report(bool force);
    void fail();
    void stop();

    LightFieldMaker& m_maker;
    const Settings& m_settings;
    const std::vector<SetSource>& m_sets;
    const std::vector<CameraMatrix>& m_cameras;
    std::function<void(const Progress&)> m_progress;
    const Clock::time_point m_start = Clock::now();
    // Touched by the calling thread only, and so not guarded.
    Clock::time_point m_lastReport = m_start;

    const PixelSamples m_samples;
    const RayLayout m_layout;
    uint64_t m_colorBytes = 0, m_depthBytes = 0;
    int m_channels = 3, m_squishFlags = 0;
    RayTracer::Color m_background;
    uint8_t m_backgroundBytes[4];

    // Jobs are numbered in file order: set by set, camera by camera, band by band. m_window is the
    // number of slots, and camera job c uses slot c % m_window.
    int m_cameraJobs = 0, m_bandJobs = 0, m_window = 1;
    std::unique_ptr<Slot[]> m_slots;
    // Runs past m_bandJobs at the end, as each thread that finds no work left has still counted it
    // up.
    std::atomic<int> m_nextJob{0};
    int m_delivered = 0; // cameras handed on; guarded by m_mutex
    std::atomic<uint64_t> m_raysDone{0};
    std::atomic<bool> m_failed{false};
    // The first worker's exception, set under m_mutex and read once the threads are joined.
    std::exception_ptr m_failure;
    std::mutex m_mutex;
    std::condition_variable m_cameraDone, m_slotFree;
    std::vector<std::thread> m_threads;
    Statistics m_totals;
};

LightFieldMaker::Run::Run(LightFieldMaker& maker, const std::vector<SetSource>& sets,
                          const std::vector<CameraMatrix>& cameras,
                          const std::function<void(const Progress&)>& progress)
    : m_maker(maker), m_settings(maker.m_settings), m_sets(sets), m_cameras(cameras),
      m_progress(progress), m_samples(m_settings.samples),
      m_layout(m_settings.width, m_settings.height, m_samples) {
    maker.emptyImageSet(0)->computeImageSizes(&m_colorBytes, &m_depthBytes);
    m_channels = ImageCodes::channelsOf(m_settings.format);
    // Zero means that the pixels go straight into the slot; otherwise each band is gathered as
    // RGBA and compressed.
    m_squishFlags =
        ImageCodes::compressionFacts(compressionCode(m_settings.compression, m_channels))
            ->squishFlags;
    m_background = {m_settings.background[0], m_settings.background[1], m_settings.background[2]};
    for (int c = 0; c < 4; ++c)
        m_backgroundBytes[c] = toByte(m_settings.background[size_t(c)]);

    m_cameraJobs = int(sets.size() * cameras.size());
    m_bandJobs = m_cameraJobs * m_layout.bandCount();
    // hardware_concurrency() may return 0, which the next line raises to 1. There are also never
    // more threads than bands to trace.
    int threadCount =
        m_settings.threads > 0 ? m_settings.threads : int(std::thread::hardware_concurrency());
    threadCount = std::max(1, std::min(threadCount, std::max(1, m_bandJobs)));
    // Enough cameras at once to keep every thread busy while the first of them
    // waits for its last band; the memory held is theirs alone.
    const int bands = m_layout.bandCount();
    // Room for three bands a thread, rounded up to whole cameras, plus one camera. With 8 threads
    // and 16 bands a camera that is (24 + 15) / 16 + 1 = 3 slots; with 4 bands it is 7. The next
    // line keeps it within the number of cameras, but at least 1.
    m_window = std::max(2, (3 * threadCount + bands - 1) / bands + 1);
    m_window = std::max(1, std::min(m_window, m_cameraJobs));
    m_slots.reset(new Slot[size_t(m_window)]);
    for (int i = 0; i < m_window; ++i) {
        // Every byte is written by the bands, so the arrays are left uninitialised.
        m_slots[size_t(i)].color.reset(new uint8_t[m_colorBytes]);
        m_slots[size_t(i)].depth.reset(new uint8_t[m_depthBytes]);
        m_slots[size_t(i)].bandsLeft = bands;
    }
    // Started only after the slots, sizes and job counts are set, because work() reads them at
    // once and without a lock.
    m_threads = startWorkers(threadCount, [this] { work(); });
    m_totals.threads = std::max(1, int(m_threads.size()));
    m_totals.camerasInFlight = m_window;
}

// The body of each thread: claim a band, wait until its camera's slot is free, trace it, and
// announce the camera when its last band is done.
void LightFieldMaker::Run::work() {
    Worker w;
    if (m_squishFlags) {
        w.rgba.resize(size_t(m_settings.width) * RayLayout::kBandRows * 4);
        w.compressor =
            std::make_unique<DxtCompressor>(m_settings.width, m_settings.height, m_squishFlags);
    }
    const int bands = m_layout.bandCount();
    try {
        // The atomic increment gives each band to one thread, in ascending order. The bands of the
        // camera next() waits for are therefore claimed before those of later cameras.
        for (int job; !m_failed && (job = m_nextJob++) < m_bandJobs;) {
            // With 16 bands a camera, job 37 is band 5 of camera 2.
            const int camera = job / bands, band = job % bands;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // The slot was last used by camera − m_window, which must have been delivered
                // first. With 3 slots, camera 3 waits until m_delivered is 1. This can't deadlock:
                // the camera due next always passes the test, so its bands are never held up here.
                m_slotFree.wait(lock, [&] { return m_failed || camera < m_delivered + m_window; });
            }
            // The wait also ends on failure, when the slot may still hold an undelivered camera
            // and must not be written.
            if (m_failed) break;
            Slot& slot = m_slots[size_t(camera % m_window)];
            traceBand(w, camera, band, slot);
            m_raysDone += m_layout.bandRays(band);
            // Only the thread that brings the count to 0 sees the camera complete. It takes the
            // mutex before notifying, so that the signal can't fall between next()'s test of
            // bandsLeft and its wait.
            if (--slot.bandsLeft == 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_cameraDone.notify_all();
            }
        }
    } catch (...) {
        // The first exception is kept and later ones are dropped. Both conditions are signalled,
        // because next() and other workers may be asleep on either.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_failure) m_failure = std::current_exception();
        m_failed = true;
        m_cameraDone.notify_all();
        m_slotFree.notify_all();
    }
    // Each thread adds its times once, on its way out, so the totals are complete only after the
    // join.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_totals.traceSeconds += w.traceTime;
    m_totals.shadeSeconds += w.shadeTime;
    m_totals.writeSeconds += w.writeTime;
}

// Traces one band of rows of one camera into its slot. Threads working on the same camera need no
// lock, since each band writes only its own rows. Per batch it builds the rays, intersects them,
// shades them and writes the pixels.
void LightFieldMaker::Run::traceBand(Worker& w, int cameraJob, int band, Slot& slot) {
    const uint32_t cameraCount = uint32_t(m_cameras.size());
    // With 10 cameras a set, camera job 23 is camera 3 of set 2.
    const SetSource& source = m_sets[size_t(cameraJob) / cameraCount];
    const RayTracer& tracer = *source.tracer;
    const Turntable turn(source.turnDegrees);
    const CameraMatrix& m = m_cameras[size_t(cameraJob) % cameraCount];
    const Vec3 position(cameraPosition(m));
    // The model stays as it is and the camera is turned into its frame instead, so one RayTracer
    // can serve several turntable angles.
    const Vec3 origin = turn.toModel(position);
    const float org[3] = {float(origin.x), float(origin.y), float(origin.z)};
    // Takes the 3 × 3 part of the matrix, leaving out every fourth entry.
    const CameraRays rays{{m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]},
                          position,
                          turn.cosine(),
                          turn.sine()};
    const int width = m_settings.width;
    const int bandY0 = band * RayLayout::kBandRows;
    const bool rgba = m_channels == 4;
    const float backgroundAlpha = m_settings.background[3];
    // Coverage in alpha, where alpha has more than one bit (see Settings::format).
    const bool coverage = rgba && m_settings.compression != ColorCompression::Dxt1;
    // S3TC images are made as RGBA, a band at a time, and compressed through squish.
    const int outChannels = m_squishFlags ? 4 : m_channels;
    uint8_t* depth = slot.depth.get();

    for (const RayLayout::Batch& b : m_layout.batches(band)) {
        const Clock::time_point t0 = Clock::now();
        const Vec3* directions = m_layout.directions(b, &w.directions);
        w.rays.resize(b.rays);
        w.dirX.resize(b.rays);
        w.dirY.resize(b.rays);
        w.dirZ.resize(b.rays);
        rays.directions(directions, b.rays, w.dirX.data(), w.dirY.data(), w.dirZ.data());
        for (uint32_t i = 0; i < b.rays; ++i)
            RayTracer::setRay(w.rays[i], org, w.dirX[i], w.dirY[i], w.dirZ[i], 1.0f);
        // A batch lying wholly outside the projection's disc has no rays, but still goes through
        // the steps below so that its pixels get the background.
        if (b.rays) tracer.intersectCoherent(w.rays.data(), b.rays);
        const Clock::time_point t1 = Clock::now();
        w.sampleColor.resize(b.rays);
        w.sampleDepth.resize(b.rays);
        tracer.shade(w.rays.data(), b.rays, m_background, w.sampleColor.data());
        // Embree leaves the hit's distance in tfar, here the fraction of the way to the sphere
        // point. A miss is set to exactly 1, and writePixel counts a sample as a hit only below 1.
        for (uint32_t i = 0; i < b.rays; ++i)
            w.sampleDepth[i] =
                w.rays[i].hit.geomID != RTC_INVALID_GEOMETRY_ID ? w.rays[i].ray.tfar : 1.0f;
        const Clock::time_point t2 = Clock::now();
        // One pixel from its `count` samples; called with the count as a
        // constant for the usual 2 × 2 (and 1), so that its loops unroll.
        auto writePixel = [&](int x, int y, size_t first, auto count) {
            const size_t pixel = size_t(y) * width + x;
            const size_t end = first + count;
            // Colour and coverage are the means over the samples; the depth
            // is one surface's.
            float color[3] = {0.0f, 0.0f, 0.0f};
            size_t hits = 0;
            for (size_t i = first; i < end; ++i) {
                hits += w.sampleDepth[i] < 1.0f;
                for (int c = 0; c < 3; ++c)
                    color[c] += w.sampleColor[i][size_t(c)];
            }
            // The RGBA buffer holds a single band, so the rows before it are subtracted; the slot
            // holds the whole image. At width 256, pixel 5 in a band's second row starts at byte
            // (256 + 5) × 4 = 1044 of the buffer.
            uint8_t* out = m_squishFlags ? w.rgba.data() + (pixel - size_t(bandY0) * width) * 4
                                         : slot.color.get() + pixel * size_t(outChannels);
            // A pixel without samples has no hits either, so it takes the other branch and the
            // divisions by n never see 0.
            if (hits > 0) {
                const float n = float(end - first);
                for (int c = 0; c < 3; ++c)
                    out[c] = toByte(color[c] / n);
                // With 3 of 4 samples hit, coverage gives 0.75 and so 191. For DXT1 with alpha,
                // the missed sample adds the background's alpha instead: 1 gives 255, 0 gives 191.
                // RGB images compressed through RGBA are opaque.
                if (outChannels == 4)
                    out[3] = coverage ? toByte(float(hits) / n)
                             : rgba   ? toByte((hits + (n - hits) * backgroundAlpha) / n)
                                      : 255;
            } else {
                std::memcpy(out, m_backgroundBytes, size_t(outChannels));
                // DXT1 of RGB images has no alpha: background stays opaque.
                if (outChannels == 4 && !rgba) out[3] = 255;
                // Overrides the background's own alpha: no ray hit, so the coverage is 0.
                // `coverage` implies RGBA, so the fourth byte exists.
                if (coverage) out[3] = 0;
            }
            // coveredDepth is asked only when at least one sample hit; otherwise the depth is the
            // background's 1.
            const float t =
                hits > 0 ? PixelSamples::coveredDepth(&w.sampleDepth[first], count) : 1.0f;
            // Copied bytewise, as the buffer is an array of bytes and not of floats.
            if (m_settings.floatDepth)
                std::memcpy(depth + pixel * 4, &t, 4);
            else
                depth[pixel] = toByte(t);
        };
        // The batch's rays lie pixel after pixel, row by row, and `first` walks along them. It
        // stays in step only if pixelRays() gives the counts the batch was built with.
        size_t first = 0;
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) {
                // 0 outside the disc. writePixel is called all the same, since the slot's memory
                // is uninitialised or holds an earlier camera.
                const size_t count = size_t(m_layout.pixelRays(x, y));
                if (count == 4)
                    writePixel(x, y, first, std::integral_constant<size_t, 4>());
                else if (count == 1)
                    writePixel(x, y, first, std::integral_constant<size_t, 1>());
                else
                    writePixel(x, y, first, count);
                first += count;
            }
        const Clock::time_point t3 = Clock::now();
        w.traceTime += secondsBetween(t0, t1);
        w.shadeTime += secondsBetween(t1, t2);
        w.writeTime += secondsBetween(t2, t3);
    }
    // Compression waits for all the batches, because a block of 4 × 4 pixels can take in pixels of
    // more than one. The last band is cut off at the image's height.
    if (m_squishFlags) {
        const Clock::time_point t0 = Clock::now();
        w.compressor->compressRows(w.rgba.data(), bandY0,
                                   std::min(m_settings.height, bandY0 + RayLayout::kBandRows),
                                   slot.color.get());
        w.writeTime += secondsBetween(t0, Clock::now());
    }
}

void LightFieldMaker::Run::next(const Take& take) {
    const int camera = m_delivered; // only this thread changes it
    Slot& slot = m_slots[size_t(camera % m_window)];
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The timeout keeps progress reports coming while a camera takes long. The lock is dropped
        // around report(), which takes the same mutex and calls the caller's function.
        while (!m_failed && slot.bandsLeft != 0) {
            m_cameraDone.wait_for(lock, std::chrono::milliseconds(250));
            lock.unlock();
            report(false);
            lock.lock();
        }
    }
    // Only a worker can have set m_failed at this point, so m_failure is filled. The threads are
    // joined before it is thrown on.
    if (m_failed) {
        stop();
        std::rethrow_exception(m_failure);
    }
    const Clock::time_point t0 = Clock::now();
    // Runs without the lock, so the workers go on tracing into other slots. If it throws, the
    // camera stays undelivered and the destructor stops the threads.
    take(slot.color.get(), slot.depth.get());
    m_totals.deliverSeconds += secondsBetween(t0, Clock::now());
    // Must come before m_delivered rises: from then on a worker may trace into this slot and count
    // it down, and a late reset would undo that count.
    slot.bandsLeft = m_layout.bandCount();
    {
        // Changed under the mutex so that a worker between its test and its wait can't miss it.
        // All are woken, since those waiting may want different cameras.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_delivered;
    }
    m_slotFree.notify_all();
    report(false);
}

void LightFieldMaker::Run::report(bool force) {
    if (!m_progress) return;
    const Clock::time_point now = Clock::now();
    // At most one report every 250 ms, except the forced one from finish().
    if (!force && now - m_lastReport < std::chrono::milliseconds(250)) return;
    m_lastReport = now;
    Progress p;
    {
        // The lock covers only the read; the callback below runs without it and can't hold up the
        // workers.
        std::lock_guard<std::mutex> lock(m_mutex);
        p.camerasDone = m_delivered;
    }
    p.camerasTotal = m_cameraJobs;
    p.rays = m_raysDone;
    p.seconds = secondsBetween(m_start, now);
    m_progress(p);
}

void LightFieldMaker::Run::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With cameras still undelivered the workers are told to give up. After the last delivery
        // the flag is left alone and they simply run out of jobs.
        if (m_delivered < m_cameraJobs) m_failed = true;
    }
    m_slotFree.notify_all();
    // The joinable test lets stop() be called again, as the destructor does after finish().
    for (std::thread& t : m_threads)
        if (t.joinable()) t.join();
}

void LightFieldMaker::Run::finish() {
    stop();
    if (m_failure) std::rethrow_exception(m_failure);
    report(true);
    // Read after the join, when every worker has added its share. The maker's statistics are
    // replaced only here, so a failed run leaves the earlier ones.
    m_totals.rays = m_raysDone;
    m_totals.wallSeconds = secondsBetween(m_start, Clock::now());
    m_maker.m_statistics = m_totals;
}

// Runs before any thread starts, so a set without a model is reported before work begins.
std::unique_ptr<LightField> LightFieldMaker::emptyField(const std::vector<SetSource>& sets,
                                                        std::vector<CameraMatrix>* cameras) const {
    const CameraSphere sphere(m_settings.subdivisions);
    auto field = std::make_unique<LightField>();
    sphere.fill(field->parameterization);
    field->backgroundColor = m_settings.background;
    // The range's cameras; a partial field keeps only them.
    const uint32_t firstCamera = uint32_t(m_settings.firstCamera);
    const uint32_t cameraCount = uint32_t(m_settings.lastCamera) - firstCamera + 1;
    // Copied before the field is cut down, because Run needs the same list whether or not the
    // range is partial.
    cameras->assign(field->parameterization.cameras.begin() + firstCamera,
                    field->parameterization.cameras.begin() + firstCamera + cameraCount);
    if (partial()) {
        LightFieldParameterization& p = field->parameterization;
        p.cameras = *cameras;
        p.cameraCount = cameraCount;
        p.lods.clear();
        p.lodCount = 0;
    }
    for (size_t k = 0; k < sets.size(); ++k) {
        if (!sets[k].tracer) throw QException(QStringLiteral("image set %1 has no model").arg(k));
        field->appendImageSet(emptyImageSet(cameraCount));
    }
    return field;
}

// Declaring `cameras` before `run` matters: Run refers to it, and is destroyed, with its threads
// joined, first.
std::unique_ptr<LightField>
LightFieldMaker::make(const std::vector<SetSource>& sets,
                      const std::function<void(const Progress&)>& progress) {
    std::vector<CameraMatrix> cameras;
    std::unique_ptr<LightField> field = emptyField(sets, &cameras);
    uint64_t colorBytes = 0, depthBytes = 0;
    emptyImageSet(0)->computeImageSizes(&colorBytes, &depthBytes);
    Run run(*this, sets, cameras, progress);
    // The loops must follow Run's job order, sets outside and cameras inside, as next() doesn't
    // say which camera it delivers.
    for (LightFieldImageSet* set : field->imageSets)
        for (uint32_t camera = 0; camera < set->imageCount; ++camera)
            run.next([&](const uint8_t* color, const uint8_t* depth) {
                // The images are copied because the slot is reused as soon as this function
                // returns.
                set->images[camera].reset(new uint8_t[colorBytes]);
                set->depthImages[camera].reset(new uint8_t[depthBytes]);
                std::memcpy(set->images[camera].get(), color, colorBytes);
                std::memcpy(set->depthImages[camera].get(), depth, depthBytes);
            });
    run.finish();
    return field;
}

void LightFieldMaker::write(const std::vector<SetSource>& sets, QIODevice& device,
                            const std::function<void(const Progress&)>& progress) {
    std::vector<CameraMatrix> cameras;
    const std::unique_ptr<LightField> field = emptyField(sets, &cameras);
    uint64_t colorBytes = 0, depthBytes = 0;
    emptyImageSet(0)->computeImageSizes(&colorBytes, &depthBytes);
    Run run(*this, sets, cameras, progress);
    // The field holds no images here; its writer calls back for each set's, and the set's index is
    // ignored. This relies on the sets being asked for once each and in order. Colour comes before
    // depth for each camera.
    field->write(device, [&](int, LightFieldStream& out) {
        for (size_t camera = 0; camera < cameras.size(); ++camera)
            run.next([&](const uint8_t* color, const uint8_t* depth) {
                out.write(color, colorBytes);
                out.write(depth, depthBytes);
            });
    });
    run.finish();
}
