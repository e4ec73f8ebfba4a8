// Light field making: rays per CPU second of the maker (writing the file, as
// lfkit make does) against a minimal Embree loop casting the same rays without
// shading or writing (through the stream interface, and one ray at a time),
// passes interleaved, with the spread; then lfkit make itself at 162, 642 and
// 2562 cameras: its peak memory and rays per CPU second against the stream
// loop. `bench_make --against OTHER_LFKIT` times another lfkit build (an older
// one) in the same rounds. --quick: the in-process table's default case only;
// --threads N: every maker, loop and lfkit run on N threads (default: all).
#include "CameraSphere.h"
#include "DemoScene.h"
#include "HemisphereProjection.h"
#include "LightFieldMaker.h"
#include "PixelSamples.h"
#include "RayLayout.h"
#include "RayTracer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

// Measures how many rays per CPU second the light field maker reaches, relative to bare
// intersection loops over the same camera layout. One demo scene is built, moved into a single
// tracer and shared by the in-process maker runs and by baselineCpu. The first table times the
// maker and both loops in turn within each round, so that slow drift of the machine affects all
// three alike. Unless --quick is given, a second table starts lfkit as a child process through
// runChild, which reports that process's CPU time and peak memory, and sets it against a fresh
// stream loop. Spread gathers the figures of the rounds for printing.
extern char** environ;

namespace {
// User plus system time of the whole process, summed over its threads, including those already
// joined. Differences of two calls therefore cover worker threads but no child processes, and can
// exceed the elapsed time.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Figures of one quantity, one value a round. low() and high() dereference the result of the
// search, so they need at least one value; median() gives 0 when there is none.
struct Spread {
    std::vector<double> values;
    double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        // With an even count this takes the upper of the two middle values: of 1, 2, 3, 4 it
        // returns 3.
        return v.empty() ? 0.0 : v[v.size() / 2];
    }
    double low() const { return *std::min_element(values.begin(), values.end()); }
    double high() const { return *std::max_element(values.begin(), values.end()); }
};

// Every camera's rays (samples × samples a pixel, in the maker's order),
// intersected and nothing else, on `threads` threads: batches through the
// stream interface, or one rtcIntersect1 a ray. Returns the CPU seconds.
double baselineCpu(const RayTracer& tracer, int subdivisions, int size, int samples, bool stream,
                   int threads, uint64_t* rays) {
    const CameraSphere sphere(subdivisions);
    std::vector<CameraMatrix> cameras;
    for (const Vec3& p : sphere.positions())
        cameras.push_back(CameraSphere::cameraMatrix(p));
    const RayLayout layout(size, size, PixelSamples(samples));
    // Directions are gathered once in camera space and shared read-only by all threads; each
    // camera only turns them by its own matrix. This happens before the clock is read, so the
    // layout work is not charged to the loop.
    std::vector<Vec3> directions;
    for (int band = 0; band < layout.bandCount(); ++band)
        for (const RayLayout::Batch& b : layout.batches(band)) {
            std::vector<Vec3> scratch;
            const Vec3* d = layout.directions(b, &scratch);
            directions.insert(directions.end(), d, d + b.rays);
        }
    std::atomic<int> next{0};
    std::atomic<uint64_t> hits{0};
    const double start = cpuSeconds();
    auto worker = [&]() {
        uint64_t h = 0;
        std::vector<RTCRayHit> batch(RayLayout::kBatchRays);
        // The atomic counter hands each camera index to exactly one thread, and a thread ends once
        // its index reaches the camera count. Cameras are thus shared out by speed, not in fixed
        // portions.
        for (int c; (c = next++) < int(cameras.size());) {
            const CameraMatrix& m = cameras[size_t(c)];
            const Vec3 v(cameraPosition(m));
            for (size_t first = 0; first < directions.size(); first += batch.size()) {
                // The last batch may be short: with batches of 1000 and 2500 directions, n is
                // 1000, 1000 and 500. Only the first n entries are valid; the rest still hold the
                // previous batch.
                const size_t n = std::min(batch.size(), directions.size() - first);
                // Every ray is set up again before each batch, because intersecting writes the hit
                // into the same structure. The direction is the transformed point minus the camera
                // position. This setup counts towards the loop's CPU time in both modes.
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
        // Each thread counts locally and touches the shared total once, so the threads don't
        // contend for it while tracing.
        hits += h;
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(worker);
    // The workers hold references to this function's locals, so all must end before it returns;
    // joining also puts their whole CPU time into the figure below.
    for (auto& t : pool)
        t.join();
    *rays = uint64_t(cameras.size()) * directions.size();
    return cpuSeconds() - start;
}

// ok stays false when the program can't be started, is ended by a signal or exits with a nonzero
// status; the figures mean something only when it is true.
struct ChildRun {
    bool ok = false;
    double cpuSeconds = 0.0;
    double peakMiB = 0.0;
};

// Runs a program and waits for it: its own CPU time and peak resident memory.
ChildRun runChild(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // The pointers borrow the strings' storage, so the arguments must stay alive and unchanged
    // until the program has been spawned.
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ChildRun run;
    // posix_spawn does not search PATH, so the first argument must be a path to the program. It
    // returns 0 on success and an error number otherwise.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage u{};
        // wait4 gives the usage of this one child. getrusage with RUSAGE_CHILDREN would add up the
        // CPU time of all earlier runs and keep the largest peak among them.
        if (wait4(pid, &status, 0, &u) == pid) {
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            run.cpuSeconds = u.ru_utime.tv_sec + u.ru_stime.tv_sec +
                             (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
            // Linux reports ru_maxrss in KiB, hence the division by 1024.
            run.peakMiB = u.ru_maxrss / 1024.0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int againstAt = int(args.indexOf("--against"));
    // indexOf gives -1 for a missing option, and index 0 is the program's name. If --against comes
    // last, value() returns an empty string, which counts as not given.
    const QString against = againstAt > 0 ? args.value(againstAt + 1) : QString();
    // --quick: the default case only, no lfkit runs; --threads N: maker and
    // loops on N threads (default: one per core).
    const bool quick = args.contains("--quick");
    const int threadsAt = int(args.indexOf("--threads"));
    const int rounds = 5;
    CaptureModel demo = DemoScene::make();
    demo.fitToRadius(CaptureModel::kDefaultRadius);
    // Text that is not a number converts to 0 and is raised to one thread.
    const int threads = threadsAt > 0 ? std::max(1, args.value(threadsAt + 1).toInt())
                                      : int(std::thread::hardware_concurrency());
    std::printf("demo scene: %zu triangles; %d threads; CPU time, %d interleaved rounds, "
                "median [min-max]\n",
                demo.triangleCount(), threads, rounds);
    // Takes over the model, so the triangle count had to be printed before this line.
    const RayTracer tracer(std::move(demo));
    QTemporaryDir dir;

    // lfkit make's default is 2 × 2 samples a pixel.
    struct Case {
        int subdivisions, size, samples;
        LightFieldMaker::ColorCompression compression;
        const char* name;
    } cases[] = {{3, 256, 1, LightFieldMaker::ColorCompression::None, "s3 256 1x1"},
                 {3, 256, 2, LightFieldMaker::ColorCompression::None, "s3 256 2x2"},
                 {3, 256, 2, LightFieldMaker::ColorCompression::Dxt1, "s3 256 2x2 dxt1"},
                 {2, 128, 2, LightFieldMaker::ColorCompression::None, "s2 128 2x2"}};
    std::printf("\nmaker: LightFieldMaker::write into a file; stream: rtcIntersect1M batches of "
                "the same rays; one: rtcIntersect1 each (Mrays per CPU second)\n");
    std::printf("%-16s %7s %7s %7s %20s %8s %7s %7s %7s %6s\n", "case", "maker", "stream", "one",
                "maker/stream", "/one", "trace%", "shade%", "write%", "held");
    for (const Case& c : cases) {
        // Keeps cases where samples × 256 equals 2 × size: 256 pixels with 2 samples passes (512 =
        // 512), while 256 with 1 (256 against 512) and 128 with 2 (512 against 256) don't. The
        // next test drops the Dxt1 case, leaving "s3 256 2x2".
        if (quick && c.samples * 256 != 2 * c.size) continue;
        if (quick && c.compression != LightFieldMaker::ColorCompression::None) continue;
        LightFieldMaker::Settings settings;
        settings.threads = threads;
        settings.subdivisions = c.subdivisions;
        settings.width = settings.height = c.size;
        settings.samples = c.samples;
        settings.compression = c.compression;
        LightFieldMaker maker(settings);
        Spread makerRate, streamRate, oneRate, ratio, ratioOne;
        LightFieldMaker::Statistics stats;
        for (int round = -1; round < rounds; ++round) { // round −1 warms up
            QFile file(dir.filePath("bench.lfs"));
            if (!file.open(QIODevice::WriteOnly)) return 1;
            const double t0 = cpuSeconds();
            maker.write({{&tracer, 0.0}}, file);
            // Closing flushes what QFile still buffers, so it must come before the clock is read
            // for that writing to be counted.
            file.close();
            const double makerCpu = cpuSeconds() - t0;
            // Overwritten each round: the trace, shade and write shares and the cameras in flight
            // printed below come from the last round, whereas the rates are medians.
            stats = maker.statistics();
            uint64_t rays = 0;
            const double streamCpu =
                baselineCpu(tracer, c.subdivisions, c.size, c.samples, true, threads, &rays);
            const double oneCpu =
                baselineCpu(tracer, c.subdivisions, c.size, c.samples, false, threads, &rays);
            if (round < 0) continue;
            makerRate.values.push_back(stats.rays / makerCpu / 1e6);
            streamRate.values.push_back(rays / streamCpu / 1e6);
            oneRate.values.push_back(rays / oneCpu / 1e6);
            // The maker's rays per CPU second divided by the stream loop's. With equal ray counts,
            // 4 s for the stream and 10 s for the maker give 0.40. Taking the ratio within a
            // round, and the median afterwards, keeps out drift between rounds.
            ratio.values.push_back(streamCpu / makerCpu * double(stats.rays) / double(rays));
            ratioOne.values.push_back(oneCpu / makerCpu * double(stats.rays) / double(rays));
        }
        // Shares are of these three phases together, so they add up to 100%, whatever else the
        // maker spends time on.
        const double busy = stats.traceSeconds + stats.shadeSeconds + stats.writeSeconds;
        std::printf("%-16s %7.1f %7.1f %7.1f %6.2f [%.2f-%.2f] %8.2f %6.1f%% %6.1f%% %6.1f%% %6d\n",
                    c.name, makerRate.median(), streamRate.median(), oneRate.median(),
                    ratio.median(), ratio.low(), ratio.high(), ratioOne.median(),
                    100 * stats.traceSeconds / busy, 100 * stats.shadeSeconds / busy,
                    100 * stats.writeSeconds / busy, stats.camerasInFlight);
    }

    if (quick) return 0;

    // The command as a user runs it, by camera count: peak memory should not grow.
    std::vector<std::pair<QString, QString>> programs = {{"this lfkit", LFKIT_PATH}};
    if (!against.isEmpty()) programs.push_back({"--against", against});
    std::printf("\nlfkit make --demo --subdivisions S (256x256, 2x2 samples): peak RSS and Mrays "
                "per CPU second against the stream loop, %d rounds\n",
                3);
    std::printf("%-10s %7s %22s %22s %20s %22s\n", "program", "cameras", "peak RSS MiB",
                "file MiB / RSS", "rays/s vs stream", "Mrays per CPU s");
    for (int subdivisions : {2, 3, 4}) {
        std::vector<Spread> rss(programs.size()), rate(programs.size()), mrays(programs.size());
        double fileMiB = 0.0;
        // Programs alternate inside each round, so that both builds meet similar machine
        // conditions.
        for (int round = 0; round < 3; ++round)
            for (size_t p = 0; p < programs.size(); ++p) {
                const QString out = dir.filePath("cmd.lfs");
                const ChildRun run =
                    runChild({programs[p].second.toStdString(), "make", "--demo", "--subdivisions",
                              std::to_string(subdivisions), "--threads", std::to_string(threads),
                              "-o", out.toStdString()});
                if (!run.ok) {
                    std::printf("%s failed\n", qPrintable(programs[p].second));
                    return 1;
                }
                // The size has to be read before the output is removed; removal makes the next
                // program start without an existing file.
                fileMiB = QFileInfo(out).size() / 1048576.0;
                QFile::remove(out);
                uint64_t rays = 0;
                // The command line above passes neither image size nor samples, so 256 and 2 here
                // must match lfkit's defaults; otherwise the two rates compare different work.
                const double streamCpu =
                    baselineCpu(tracer, subdivisions, 256, 2, true, threads, &rays);
                rss[p].values.push_back(run.peakMiB);
                // Both sides are taken to cast the same rays, so the ray count cancels out: 6 s
                // for the loop and 15 s for lfkit give 0.40. The child's time covers its whole
                // process, startup and scene building included.
                rate[p].values.push_back(streamCpu / run.cpuSeconds);
                mrays[p].values.push_back(rays / run.cpuSeconds / 1e6);
            }
        const int cameras = int(CameraSphere(subdivisions).positions().size());
        // File size over peak memory above 1 means the process never held as much as it wrote: a
        // 160 MiB file at an 80 MiB peak prints 2.00.
        for (size_t p = 0; p < programs.size(); ++p)
            std::printf(
                "%-10s %7d %8.0f [%4.0f-%4.0f] %15.2f %8.2f [%.2f-%.2f] %8.1f [%.1f-%.1f]\n",
                qPrintable(programs[p].first), cameras, rss[p].median(), rss[p].low(),
                rss[p].high(), fileMiB / rss[p].median(), rate[p].median(), rate[p].low(),
                rate[p].high(), mrays[p].median(), mrays[p].low(), mrays[p].high());
    }
    return 0;
}
