// Peak resident memory of loading a light field into textures.
//
// QLightFieldData::load turns each image set into textures right after it is
// read, so at most one set's pixel arrays are held at once. This program loads a
// large light field that way and, as the baseline in the same run, the way the
// file order suggests (every set read, then all textures made), and prints the
// peak resident memory (VmHWM) of each against the file size and one set's size.
// Mesa's llvmpipe keeps textures in the process's own memory, so the resident
// size after a load is mostly textures; what a load needs beyond it is the
// pixel arrays it held on the way.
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

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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
    auto held = load();
    malloc_trim(0);
    f.after = statusBytes("VmRSS:");
    f.peak = statusBytes("VmHWM:");
    f.textureBits = textureBits(lightFieldOf(held));
    return f;
}

void print(const char* what, const Figures& f, int64_t fileSize, int64_t setSize) {
    const int64_t transient = f.peak - f.after;
    std::printf("%s\n", what);
    std::printf("  resident before %8.1f MB, after %8.1f MB (+%.1f MB: textures), peak %8.1f MB\n",
                mb(f.before), mb(f.after), mb(f.after - f.before), mb(f.peak));
    std::printf("  peak above start: %8.1f MB = %.2f x file, %.2f x one set\n",
                mb(f.peak - f.before), double(f.peak - f.before) / fileSize,
                double(f.peak - f.before) / setSize);
    std::printf("  peak above the loaded state: %8.1f MB = %.2f x file, %.2f x one set\n",
                mb(transient), double(transient) / fileSize, double(transient) / setSize);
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

    // Pixel arrays (a few hundred KB each) always come from mmap and go back to
    // the system when freed, so resident memory follows what is held; glibc's
    // default would raise the threshold after the first free and keep freed
    // arrays in its heap, hiding when they were released.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);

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
    if (!resetPeak()) std::printf("(cannot reset the peak: figures include what came before)\n");

    try {
        const Figures streamed = measure([&] { return std::make_unique<QLightFieldData>(path); });
        const Figures readFirst = measure([&] {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            auto lf = std::make_unique<LightField>(file);
            for (LightFieldImageSet* set : lf->imageSets)
                set->createTextures();
            return lf;
        });
        if (!streamed.textureBits.isEmpty())
            std::printf("textures: %s\n", qPrintable(streamed.textureBits));
        print("QLightFieldData::load (each set uploaded as soon as it is read):", streamed,
              fileSize, setSize);
        print("baseline: every set read, then all textures made:", readFirst, fileSize, setSize);
        std::printf("peak above start, load / baseline: %.2f\n",
                    double(streamed.peak - streamed.before) /
                        double(readFirst.peak - readFirst.before));
    } catch (...) {
        std::fprintf(stderr, "bench_load_memory: %s\n", qPrintable(currentExceptionMessage()));
        return 1;
    }
    return 0;
}
