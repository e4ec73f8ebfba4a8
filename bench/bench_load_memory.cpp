// Time and peak resident memory of loading a light field into textures.
//
// QLightFieldData::load names each set's textures once its header is read and
// has a large set's storage made on a thread with a shared context; worker
// threads read its cameras in batches and make them ready for upload, and the
// GL thread uploads each batch as it is ready. This program loads a
// large light field that way and, as baselines in the same run,
// set by set (each set read into pixel arrays, then made textures) and the way
// the file order suggests (every set read, then all textures made). It prints
// each load's time against a raw read of the file from the page cache, and its
// peak resident memory (VmHWM) against the textures' size. Mesa's llvmpipe
// keeps textures in the process's own memory, so the resident size a load adds
// is its textures; what it needs beyond that is what it held on the way.
//
// Usage: scripts/with-display bench_load_memory [FILE.lfs]
// Without a file it writes one like bench_read's (642 cameras, two sets of
// 256 × 256 RGB with a float depth plane, about 590 MB) into a temporary
// directory, in a child process so that making it does not count here.

// glew.h (through LightField.h) must come before any other OpenGL header, and
// Qt's qopenglcontext.h #warns when it sees glew.h's guard. The warning concerns
// Qt's GL function wrappers (qopenglfunctions.h), which this program does not
// use; GCC 12 cannot silence #warning by pragma in C++, so the guard is hidden
// while that one header is read.
#include "BenchLightField.h"
#include "ExceptionMessage.h"
#include "LightField.h"
#include "QException.h"
#include "QGLApplication.h"
#include "QLightFieldData.h"

#undef __GLEW_H__
#include <QOpenGLContext>
#define __GLEW_H__

#include <QGuiApplication>
#include <QOffscreenSurface>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using benchfield::kCameras;
using benchfield::kSets;
using benchfield::kSize;

void writeLightField(const QString& path) {
    const std::unique_ptr<LightField> lf = benchfield::makeLightField();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw QException(QStringLiteral("cannot write ") + path);
    lf->write(file);
}

// A field of /proc/self/status in bytes (VmRSS: now, VmHWM: peak).
int64_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::stoll(line.substr(length + 1)) * 1024;
    return -1;
}

// Starts a new peak: the kernel resets VmHWM to the current VmRSS.
bool resetPeak() {
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear.flush());
}

double mb(int64_t bytes) {
    return bytes / 1e6;
}

struct Figures {
    int64_t before, after, peak;
    QString textureBits;
    double seconds = 0;
};

// What the driver made of the first colour and depth texture of set 0.
QString textureBits(const LightField* lf) {
    if (!lf || lf->imageSets.isEmpty() || !lf->imageSets[0]->colorTextures) return {};
    const LightFieldImageSet& set = *lf->imageSets[0];
    auto bits = [](GLuint texture, std::initializer_list<GLenum> channels) {
        glBindTexture(GL_TEXTURE_2D, texture);
        int total = 0;
        for (GLenum c : channels) {
            GLint b = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, c, &b);
            total += b;
        }
        return total;
    };
    const int color = bits(set.colorTextures[0], {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE,
                                                  GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE});
    QString text = QStringLiteral("colour %1 bits a pixel as reported").arg(color);
    if (set.depthTextures)
        text += QStringLiteral(", depth %1 bits")
                    .arg(bits(set.depthTextures[0], {GL_TEXTURE_INTENSITY_SIZE}));
    glBindTexture(GL_TEXTURE_2D, 0);
    return text;
}
const LightField* lightFieldOf(const std::unique_ptr<QLightFieldData>& data) {
    return data->lightField();
}
const LightField* lightFieldOf(const std::unique_ptr<LightField>& lf) {
    return lf.get();
}

template <typename Load> Figures measure(Load load) {
    resetPeak();
    Figures f{statusBytes("VmRSS:"), 0, 0, {}};
    QElapsedTimer timer;
    timer.start();
    auto held = load();
    f.seconds = timer.nsecsElapsed() * 1e-9;
    malloc_trim(0);
    f.after = statusBytes("VmRSS:");
    f.peak = statusBytes("VmHWM:");
    f.textureBits = textureBits(lightFieldOf(held));
    return f;
}

void print(const char* what, const Figures& f, int64_t fileSize, double rawSeconds) {
    const int64_t textures = f.after - f.before;
    std::printf("%s\n", what);
    std::printf("  %.3f s = %.0f MB/s, %.2f x the raw read\n", f.seconds, mb(fileSize) / f.seconds,
                f.seconds / rawSeconds);
    std::printf("  resident before %8.1f MB, after %8.1f MB (+%.1f MB: textures), peak %8.1f MB\n",
                mb(f.before), mb(f.after), mb(textures), mb(f.peak));
    std::printf("  peak above start: %8.1f MB = %.2f x textures, %.2f x file\n",
                mb(f.peak - f.before), double(f.peak - f.before) / double(textures),
                double(f.peak - f.before) / double(fileSize));
}

// The best of three reads of the whole file into a buffer allocated and touched
// beforehand, after one read that brings the file into the page cache.
double rawReadSeconds(const QString& path, int64_t size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    std::vector<char> buffer(size_t(size), 1);
    file.read(buffer.data(), size);
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        file.seek(0);
        QElapsedTimer timer;
        timer.start();
        if (file.read(buffer.data(), size) != size) return 0;
        best = std::min(best, timer.nsecsElapsed() * 1e-9);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temporary;
    QString path =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.filePath(QStringLiteral("load.lfs"));
    if (argc <= 1) {
        const pid_t child = fork();
        if (child == 0) {
            try {
                writeLightField(path);
            } catch (const QException& e) {
                std::fprintf(stderr, "bench_load_memory: %s\n", e.what());
                _exit(1);
            }
            _exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return 1;
    }

    QGLApplication::prepareOpenGL();
    QGuiApplication app(argc, argv);
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) {
        std::fprintf(stderr,
                     "bench_load_memory: no OpenGL context (run under scripts/with-display)\n");
        return 1;
    }
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        std::fprintf(stderr, "bench_load_memory: glewInit failed\n");
        return 1;
    }
    std::printf("GL: %s, %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));

    const int64_t fileSize = QFileInfo(path).size();
    int64_t setSize = 0;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return 1;
        LightField lf(file);
        uint64_t colorBytes = 0, depthBytes = 0;
        lf.imageSets.at(0)->computeImageSizes(&colorBytes, &depthBytes);
        setSize = int64_t((colorBytes + depthBytes) * lf.imageSets.at(0)->imageCount);
        std::printf("file: %s, %.1f MB, %lld image sets, one set %.1f MB\n", qPrintable(path),
                    mb(fileSize), static_cast<long long>(lf.imageSets.size()), mb(setSize));
    }
    const double raw = rawReadSeconds(path, fileSize);
    std::printf("raw read from the page cache: %.3f s = %.0f MB/s\n", raw, mb(fileSize) / raw);
    if (!resetPeak()) std::printf("(cannot reset the peak: figures include what came before)\n");

    try {
        auto readWith = [&](const LightField::ReadOptions& options) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            return std::make_unique<LightField>(file, options);
        };
        LightField::ReadOptions setBySet;
        setBySet.setRead = [](LightFieldImageSet& set) { set.createTextures(); };
        const auto loadStreamed = [&] { return std::make_unique<QLightFieldData>(path); };
        const auto loadPerSet = [&] { return readWith(setBySet); };
        const auto loadReadFirst = [&] {
            auto lf = readWith({});
            for (LightFieldImageSet* set : lf->imageSets)
                set->createTextures();
            return lf;
        };
        // Times with the allocator as the viewer has it, the better of two runs,
        // after one untimed load: the first load in a process also pays for
        // the driver's first texture memory, whichever way it loads.
        const auto seconds = [](auto load) {
            return std::min(measure(load).seconds, measure(load).seconds);
        };
        // What making the storage takes: the file's records gone through with
        // each set's textures made but left unfilled (the driver allocates and
        // clears their memory) and no camera read.
        LightField::ReadOptions storageOnly;
        storageOnly.setStarted = [](LightFieldImageSet& set) { set.makeTextures(); };
        storageOnly.cameraPlaced = [](LightFieldImageSet&, uint32_t, int64_t, int64_t) {};
        measure(loadPerSet);
        const double streamedSeconds = seconds(loadStreamed), perSetSeconds = seconds(loadPerSet),
                     readFirstSeconds = seconds(loadReadFirst);
        const double storageSeconds = seconds([&] { return readWith(storageOnly); });

        // For memory, pixel arrays (a few hundred KB each) always come from mmap
        // and go back to the system when freed, so resident memory follows what
        // is held; glibc's default would raise the threshold after the first
        // free and keep freed arrays in its heap, hiding when they were released.
        mallopt(M_MMAP_THRESHOLD, 64 * 1024);
        Figures streamed = measure(loadStreamed);
        Figures perSet = measure(loadPerSet);
        Figures readFirst = measure(loadReadFirst);
        streamed.seconds = streamedSeconds;
        perSet.seconds = perSetSeconds;
        readFirst.seconds = readFirstSeconds;
        if (!streamed.textureBits.isEmpty())
            std::printf("textures: %s\n", qPrintable(streamed.textureBits));
        print("QLightFieldData::load (cameras read and prepared in batches by workers, uploaded as "
              "each is ready):",
              streamed, fileSize, raw);
        print("baseline: each set read into pixel arrays, then made textures:", perSet, fileSize,
              raw);
        print("baseline: every set read, then all textures made:", readFirst, fileSize, raw);
        // The load makes a large set's storage on a thread of its own while the
        // sets before it upload, so only the first set's storage is not hidden.
        std::printf("texture storage alone, every set's in turn: %.3f s (%.2f x raw); "
                    "the load takes %.2f x that\n",
                    storageSeconds, storageSeconds / raw, streamed.seconds / storageSeconds);
        std::printf("load / set by set: time %.2f, peak above start %.2f\n",
                    streamed.seconds / perSet.seconds,
                    double(streamed.peak - streamed.before) / double(perSet.peak - perSet.before));
    } catch (...) {
        std::fprintf(stderr, "bench_load_memory: %s\n", qPrintable(currentExceptionMessage()));
        return 1;
    }
    return 0;
}
