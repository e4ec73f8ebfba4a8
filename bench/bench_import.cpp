// Import throughput: a posed dataset of the demo scene (162 pictures of
// 256 x 256 with 16-bit PNG depth, traced once) through readNerfDataset and
// LightFieldImport into a light field written to disk, against reading that
// light field back. Runs taken in turn; CPU time of the process and wall time,
// median and spread of five.
#include "CameraSphere.h"
#include "DepthMapFile.h"
#include "LightFieldImport.h"
#include "NerfDatasetReader.h"
#include "PosedDatasetFixture.h"
#include "ReferenceScene.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {
struct Times {
    double cpu, wall;
};

// This clock adds up the CPU time of all the process's threads, so parallel work can show more CPU
// than wall time: four threads busy for one second count as about four seconds.
double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The braced result is evaluated left to right, so the CPU clock is read before the wall clock at
// the end, as at the start.
Times timed(const std::function<void()>& f) {
    const double c0 = cpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    f();
    return {cpuSeconds() - c0,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count()};
}

// Takes the values by copy, so sorting leaves the caller's vector in its order. The vector must
// not be empty; with five runs the median is v[2]. A median of 3.0 s against a baseline of 0.5 s
// prints as 6.00x.
void print(const char* what, std::vector<double> v, double baseline) {
    std::sort(v.begin(), v.end());
    std::printf("  %-28s median %7.3f s  (%.3f to %.3f)  %.2fx the read\n", what, v[v.size() / 2],
                v.front(), v.back(), v[v.size() / 2] / baseline);
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    fixtures::PosedRig rig;
    const CameraSphere sphere(2);
    for (const Vec3& p : sphere.positions())
        rig.directions.push_back({p.x, p.y, p.z});
    rig.width = rig.height = 256;
    rig.fx = rig.fy = 110;
    std::printf("tracing %zu pictures of %dx%d ...\n", rig.directions.size(), rig.width,
                rig.height);
    // Tracing takes a while, so the message is pushed out before it starts even when the output is
    // buffered.
    std::fflush(stdout);
    const ReferenceScene scene(QString(), 0.6);
    const QString json = fixtures::writeTracedDataset(dir.path(), rig, scene.tracer());
    const QString lfs = dir.filePath("imported.lfs");
    LightFieldImport::Settings settings;
    settings.size = 256;
    std::vector<double> importCpu, importWall, readCpu, readWall, decodeCpu, decodeWall;
    // Read once outside the timing, for the decoding runs only; the import reads the dataset again
    // itself, so its figures include that.
    const PosedDataset dataset = readNerfDataset(json, 1e-3);
    for (int run = 0; run < 5; ++run) {
        // Import comes first in each round because the read after it opens the file written here.
        // The file is closed and the field freed inside the lambda, so both count towards the
        // time.
        const Times imported = timed([&] {
            const PosedDataset read = readNerfDataset(json, 1e-3);
            auto field = LightFieldImport::run(read, settings, nullptr);
            QFile out(lfs);
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            field->write(out);
        });
        // The field is built from the file and destroyed within the timed call, so freeing its
        // memory counts here too.
        const Times read = timed([&] {
            QFile in(lfs);
            in.open(QIODevice::ReadOnly);
            LightField field(in);
        });
        // The decoding of the pictures and depth maps alone, on one thread.
        const Times decoded = timed([&] {
            for (const PosedFrame& f : dataset.frames) {
                const QImage picture =
                    QImage(f.imagePath).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
                (void)picture;
                // The result is dropped: only the cost of decoding matters, to show how much of
                // the import's CPU time it accounts for.
                DepthMapFile::read(f.depthPath, rig.width, rig.height, f.depthScale);
            }
        });
        decodeCpu.push_back(decoded.cpu), decodeWall.push_back(decoded.wall);
        importCpu.push_back(imported.cpu), importWall.push_back(imported.wall);
        readCpu.push_back(read.cpu), readWall.push_back(read.wall);
    }
    // Sorted here because element 2 serves as the baseline median below, and print sorts only its
    // own copy.
    std::sort(readCpu.begin(), readCpu.end());
    std::sort(readWall.begin(), readWall.end());
    const double frames = double(rig.directions.size());
    std::printf("%zu frames into %s (%lld MB):\n", rig.directions.size(), "a 256-pixel light field",
                QFile(lfs).size() / 1000000);
    print("read, CPU", readCpu, readCpu[2]);
    print("read, wall", readWall, readWall[2]);
    // Set against the read's CPU time, as the import's CPU line is, so the two ratios can be
    // compared directly.
    print("decode PNGs only, CPU", decodeCpu, readCpu[2]);
    print("import + write, CPU", importCpu, readCpu[2]);
    print("import + write, wall", importWall, readWall[2]);
    // Needed before taking element 2 as the median. 162 frames in a median of 2.0 s would give 81
    // frames/s.
    std::sort(importWall.begin(), importWall.end());
    std::printf("  import throughput %.0f frames/s (wall, all cores)\n", frames / importWall[2]);
    return 0;
}
