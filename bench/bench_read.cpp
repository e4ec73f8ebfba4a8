// Reading speed of the light field reader against reading the same file raw.
//
// Writes a light field of 642 cameras with two image sets of 256 × 256 RGB bytes
// and a 256 × 256 float depth plane (format 35, about 590 MB) into a temporary
// directory, reads the file once to bring it into the page cache, then takes the
// best of three runs each of
//   - QFile::readAll, which puts the file into new memory as the reader must;
//   - one read into a buffer allocated and touched beforehand (no page faults:
//     the fastest a copy out of the page cache can be);
//   - LightField(QIODevice&), the reader, allocating every image;
//   - the streaming read the viewer loads with: every camera's images through
//     one reused buffer to a sink (here one that does nothing).
// The ratio that counts is reader / readAll: both fill memory that is new to the
// process, so both pay the kernel's first-touch page faults (printed), which
// the preallocated read does not. Caches are not dropped: every run reads from
// the page cache, so the figures compare the reader's own work with a copy.
//
// Usage: bench_read [DIRECTORY]   (default: a temporary directory, removed after)
#include "BenchLightField.h"
#include "LightField.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace {

using benchfield::kCameras;
using benchfield::kSets;
using benchfield::kSize;
constexpr int kRuns = 3;

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Timing {
    double seconds = 1e30; // best of kRuns
    long faults = 0;       // minor page faults of that run
};

Timing best(const std::function<void()>& run) {
    Timing t;
    for (int r = 0; r < kRuns; ++r) {
        const long faults = minorFaults();
        QElapsedTimer timer;
        timer.start();
        run();
        const double seconds = timer.nsecsElapsed() * 1e-9;
        if (seconds < t.seconds) t = {seconds, minorFaults() - faults};
    }
    return t;
}

double mbPerSecond(int64_t bytes, double seconds) {
    return bytes / 1e6 / seconds;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temporary;
    const QString directory = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const QString path = directory + QStringLiteral("/bench_read.lfs");
    {
        QElapsedTimer timer;
        timer.start();
        const auto lf = benchfield::makeLightField();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "bench_read: %s: cannot write\n", qPrintable(path));
            return 1;
        }
        lf->write(file);
        std::printf("wrote %s in %.1f s\n", qPrintable(path), timer.nsecsElapsed() * 1e-9);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 1;
    const int64_t size = file.size();
    std::printf("file: %.1f MB, %u cameras, %d sets of %ux%u RGB + float depth (format 35)\n",
                size / 1e6, kCameras, kSets, kSize, kSize);

    // Warm the page cache so that both sides read from memory.
    std::vector<char> buffer(size_t(size), 1);
    file.read(buffer.data(), size);

    const Timing raw = best([&] {
        file.seek(0);
        if (file.read(buffer.data(), size) != size) std::fprintf(stderr, "short raw read\n");
    });
    const Timing readAll = best([&] {
        file.seek(0);
        const QByteArray all = file.readAll();
        if (all.size() != size) std::fprintf(stderr, "short readAll\n");
    });
    const Timing reader = best([&] {
        file.seek(0);
        LightField lf(file);
        if (lf.imageSets.size() != kSets) std::fprintf(stderr, "wrong set count\n");
    });

    LightField::ReadOptions streaming;
    streaming.cameraRead = [](LightFieldImageSet&, uint32_t, const uint8_t*, const uint8_t*) {};
    const Timing streamed = best([&] {
        file.seek(0);
        LightField lf(file, streaming);
        if (lf.imageSets.size() != kSets) std::fprintf(stderr, "wrong set count\n");
    });

    auto line = [&](const char* what, const Timing& t) {
        std::printf("%-38s %6.0f MB/s  (best of %d: %.3f s, %ld page faults)\n", what,
                    mbPerSecond(size, t.seconds), kRuns, t.seconds, t.faults);
    };
    line("raw QFile::readAll (new memory):", readAll);
    line("raw read into a preallocated buffer:", raw);
    line("LightField(QIODevice&) (new memory):", reader);
    line("streamed through one buffer:", streamed);
    std::printf(
        "ratio reader / readAll:             %.2f  (target >= 0.80; both fill new memory)\n",
        readAll.seconds / reader.seconds);
    std::printf("ratio reader / preallocated read:   %.2f  (the buffer's pages were mapped before "
                "timing)\n",
                raw.seconds / reader.seconds);
    std::printf("ratio streamed / preallocated read: %.2f  (one buffer, reused for every camera)\n",
                raw.seconds / streamed.seconds);
    return 0;
}
