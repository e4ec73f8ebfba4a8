// Ray-casting cost per level of detail: frame time at 512 × 512 for each level of
// a 2562-camera demo light field, against the march as first written and a plain
// textured full-screen quad (the fill limit) in the same run; the fragments that
// reach the march, the depth lookups each makes, and the draw path of each level,
// with the shipped march timed again on per-triangle lists.
//
//   scripts/with-display build/bench/bench_raycast [FILE.lfs]
//   scripts/with-display build/bench/bench_raycast --trace FILE.lfs   (one render per level, for
//   apitrace)
//   --per-triangle: every pass on per-triangle lists
//   --in-turn: only the comparisons of frames taken in turn
//   --rounds: only the shipped march's rounds of lookups per fragment
//   --cpu: only the table of CPU time a frame per level, the shipped march, the literal
//   one and the textured quad taken in turn
//   --pictures DIR: writes each level's shipped and literal pictures there
//   --against OLD.glsl: only, per level and in turn, the shipped fragment program
//   against another version of its file (fp_prm_raycaster.glsl), say the one before a change,
//   and the PSNR between their pictures (with --pictures, written there too)
//   --fragment NEW.glsl: another version of that file in place of the shipped one in every
//   pass (with --rounds: its rounds; with --against: it against the other)
//
// Without a file it makes the demo light field (2562 cameras, 128 px) first.
#include "BenchCamera.h"
#include "DemoScene.h"
#include "FullScreenQuad.h"
#include "ImageCompare.h"
#include "LightFieldMaker.h"
#include "QGLApplication.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QPRM_SphereHemisphere_Raycast.h"
#include "QRenderTarget.h"
#include "RayTracer.h"
#include "RaycastSingleDraw.h"
#include "RaycasterVariants.h"
#include "ShaderSources.h"
#include "TextureArrayStorage.h"
#include "ZymCg.h"
#include "ZymGLFrame.h"

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int kSize = 512;
constexpr int kFrames = 12;

// With --fragment, another text of the fragment program's file (say a change
// not yet built in) stands in for the shipped one in every pass.
QString g_fragmentText;

// Build `build` of the fragment program made from `text`, another version of
// its file, with the build's own defines.
QString builtFrom(const QString& text, const QString& build) {
    const QString shipped = ShaderSources::programText(QStringLiteral("fp_prm_raycaster"));
    const QString built = ShaderSources::programText(build);
    const int afterVersion = int(built.indexOf(QLatin1Char('\n'))) + 1;
    QString other = text;
    other.insert(int(other.indexOf(QLatin1Char('\n'))) + 1,
                 built.mid(afterVersion, built.size() - shipped.size()));
    return other;
}

// The ray caster as shipped (or as --fragment has it), or one of the
// benchmark's variants of it: of the per-triangle program, and with
// `singleDrawToo` of every single-draw build.
void registerPrograms(const std::vector<raycastervariants::Edit>* variant,
                      bool singleDrawToo = false) {
    ZymCg* registry = Zym::s_pCg;
    ShaderSources::reloadRegistry(registry);
    const QString name = QStringLiteral("fp_prm_raycaster");
    for (const QString& build : ShaderSources::programNames()) {
        if (!build.startsWith(name)) continue;
        const bool edited = variant && (build == name || singleDrawToo);
        if (!edited && g_fragmentText.isEmpty()) continue;
        QString text = g_fragmentText.isEmpty() ? ShaderSources::programText(build)
                                                : builtFrom(g_fragmentText, build);
        registry->registerShaderCode(build,
                                     edited ? raycastervariants::apply(text, *variant) : text);
    }
}

std::unique_ptr<QRenderTarget> target(bool floatColour) {
    QDomDocument doc;
    doc.setContent(
        QStringLiteral(
            "<FramebufferObject name=\"bench\" float=\"%1\" width=\"%2\" height=\"%2\"/>")
            .arg(floatColour ? 32 : 0)
            .arg(kSize));
    auto t = std::make_unique<QRenderTarget>(doc.documentElement());
    t->initialize();
    return t;
}

// The viewer's default camera, turned by `yaw` degrees and pitched by 20.
void camera(double yaw) {
    benchcamera::loadViewerCamera(kSize, yaw, 20);
}

void beginFrame() {
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString makeDemo(const QString& dir) {
    LightFieldMaker::Settings settings;
    settings.subdivisions = 4;
    settings.width = settings.height = 128;
    LightFieldMaker maker(settings);
    CaptureModel model = DemoScene::make();
    std::vector<CaptureModel*> fit{&model};
    CaptureModel::fitTogether(fit, CaptureModel::kDefaultRadius);
    RayTracer tracer(std::move(model));
    const auto lf = maker.make({{&tracer, 0.0}});
    const QString path = dir + QStringLiteral("/demo4.lfs");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    lf->write(file);
    return path;
}

// The shipped programs, but every build of the fragment program made from
// `text` (another version of its file) with the build's own defines.
void registerFragmentText(const QString& text) {
    ShaderSources::reloadRegistry(Zym::s_pCg);
    const QString name = QStringLiteral("fp_prm_raycaster");
    for (const QString& build : ShaderSources::programNames())
        if (build.startsWith(name)) Zym::s_pCg->registerShaderCode(build, builtFrom(text, build));
}

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Wall and process CPU time (the rasterizer's threads included) of each frame.
struct Frames {
    std::vector<double> wall, cpu;
    std::vector<uint8_t> picture; // RGBA, bottom row first: the view at yaw 0, before the timing
};

// Frames of `level` drawn by a fresh render object with the programs that
// `programs` registers (on per-triangle lists with `perTriangle`).
Frames framesOf(const QString& file, int level, const std::function<void()>& programs,
                bool perTriangle = false) {
    programs();
    QDomDocument doc;
    doc.setContent(QStringLiteral("<LightField name=\"bench\" file=\"%1\"/>").arg(file));
    QLightFieldRenderObject object(doc.documentElement());
    object.initialize();
    if (auto* raycaster = dynamic_cast<QPRM_SphereHemisphere_Raycast*>(object.renderer);
        raycaster && perTriangle) {
        raycaster->perTriangleOnly = true;
        raycaster->updateDisplayLists();
    }
    auto colour = target(false);
    colour->bind();
    beginFrame();
    camera(0);
    object.render(level); // compiles the list outside the timing
    glFinish();
    Frames frames;
    frames.picture.resize(size_t(kSize) * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, frames.picture.data());
    for (int i = 0; i < kFrames / 2; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpuMs();
        beginFrame();
        camera(3.0 * i);
        object.render(level);
        glFinish();
        frames.wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        frames.cpu.push_back(cpuMs() - cpu);
    }
    colour->unbind();
    return frames;
}

// Frame times of `level` drawn with the shipped programs or, with `picking`,
// with the build that picks each corner's array also where the level's cameras
// all lie in the first one.
std::vector<double> frameTimesOf(const QString& file, int level, bool picking) {
    return framesOf(
               file, level,
               [picking] {
                   registerPrograms(nullptr);
                   for (uint32_t pages = 2; picking && pages <= TextureArrayStorage::kMaxPages;
                        ++pages) {
                       const QString name = QStringLiteral("fp_prm_raycaster");
                       Zym::s_pCg->registerShaderCode(
                           ShaderSources::singleDrawName(name, pages, true),
                           ShaderSources::programText(ShaderSources::singleDrawName(name, pages)));
                   }
               })
        .wall;
}

// Per level, the shipped fragment program against another text of it, in
// alternating blocks: medians of wall and CPU time a frame, with the range of
// the blocks' medians.
void compareAgainst(const QString& file, const QString& otherFile, const QString& text, int levels,
                    const QString& picturesDir) {
    constexpr int kBlocks = 4;
    std::printf("\nin turn, %d blocks of %d frames each: shipped against %s\n"
                "level   wall ms shipped (blocks)    wall ms other (blocks)   ratio   CPU ms "
                "shipped  CPU ms other  ratio  PSNR shipped vs other\n",
                kBlocks, kFrames / 2, qPrintable(otherFile));
    for (int level = 0; level < levels; ++level) {
        Frames shipped, other;
        std::vector<double> shippedBlocks, otherBlocks;
        for (int block = 0; block < kBlocks; ++block) {
            for (const bool isShipped : {block % 2 == 0, block % 2 != 0}) {
                const Frames f = isShipped
                                     ? framesOf(file, level, [] { registerPrograms(nullptr); })
                                     : framesOf(file, level, [&] { registerFragmentText(text); });
                Frames& into = isShipped ? shipped : other;
                if (into.picture.empty()) into.picture = f.picture;
                into.wall.insert(into.wall.end(), f.wall.begin(), f.wall.end());
                into.cpu.insert(into.cpu.end(), f.cpu.begin(), f.cpu.end());
                (isShipped ? shippedBlocks : otherBlocks).push_back(median(f.wall));
            }
        }
        const auto range = [](const std::vector<double>& v) {
            return std::make_pair(*std::min_element(v.begin(), v.end()),
                                  *std::max_element(v.begin(), v.end()));
        };
        const auto [sLow, sHigh] = range(shippedBlocks);
        const auto [oLow, oHigh] = range(otherBlocks);
        const auto picture = [](const std::vector<uint8_t>& rgba) {
            return QImage(rgba.data(), kSize, kSize, QImage::Format_RGBA8888).mirrored();
        };
        const QImage shippedPicture = picture(shipped.picture),
                     otherPicture = picture(other.picture);
        if (!picturesDir.isEmpty()) {
            shippedPicture.save(
                QStringLiteral("%1/level%2-shipped.png").arg(picturesDir).arg(level));
            otherPicture.save(QStringLiteral("%1/level%2-other.png").arg(picturesDir).arg(level));
        }
        std::printf("%5d  %7.2f (%6.2f-%6.2f)  %7.2f (%6.2f-%6.2f)  %6.3f  %14.2f  %12.2f  %5.3f  "
                    "%7.1f dB\n",
                    level, median(shipped.wall), sLow, sHigh, median(other.wall), oLow, oHigh,
                    median(shipped.wall) / median(other.wall), median(shipped.cpu),
                    median(other.cpu), median(shipped.cpu) / median(other.cpu),
                    ImageCompare::compare(shippedPicture, otherPicture).psnr);
    }
}

// Wall and CPU time of frames of a textured full-screen quad.
Frames quadFrames() {
    auto colour = target(false);
    colour->bind();
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 3, 128);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kSize, kSize, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    Frames frames;
    for (int i = 0; i < kFrames; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpuMs();
        beginFrame();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        drawFullScreenQuad();
        glDisable(GL_TEXTURE_2D);
        glFinish();
        frames.wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        frames.cpu.push_back(cpuMs() - cpu);
    }
    glDeleteTextures(1, &texture);
    colour->unbind();
    return frames;
}

// Per level, CPU time a frame of the shipped march, the march as first written
// (on per-triangle lists, as its variant edits that program) and the textured
// full-screen quad, taken in turn in kBlocks rounds (the order turned each
// round) so that the machine's load falls on all alike: medians, the range of
// the rounds' medians, and the ratios, with the coarsest level against the
// finest.
void cpuTable(const QString& file, int levels) {
    constexpr int kBlocks = 4;
    const auto range = [](const std::vector<double>& v) {
        return std::make_pair(*std::min_element(v.begin(), v.end()),
                              *std::max_element(v.begin(), v.end()));
    };
    std::printf("\nCPU ms a frame, in turn (%d rounds of %d frames; median, rounds' range)\n"
                "level  shipped (range)          literal (range)            quad (range)       "
                "literal/shipped  shipped/quad\n",
                kBlocks, kFrames / 2);
    std::vector<double> shippedMs;
    for (int level = 0; level < levels; ++level) {
        std::vector<double> all[3], blocks[3];
        for (int block = 0; block < kBlocks; ++block)
            for (int k = 0; k < 3; ++k) {
                const int which = (k + block) % 3;
                const Frames f =
                    which == 0 ? framesOf(file, level, [] { registerPrograms(nullptr); })
                    : which == 1
                        ? framesOf(
                              file, level,
                              [] { registerPrograms(&raycastervariants::literalMarch()); }, true)
                        : quadFrames();
                all[which].insert(all[which].end(), f.cpu.begin(), f.cpu.end());
                blocks[which].push_back(median(f.cpu));
            }
        double m[3];
        std::pair<double, double> r[3];
        for (int k = 0; k < 3; ++k) {
            m[k] = median(all[k]);
            r[k] = range(blocks[k]);
        }
        shippedMs.push_back(m[0]);
        std::printf(
            "%5d  %7.2f (%6.2f-%6.2f)  %7.2f (%6.2f-%6.2f)  %6.2f (%5.2f-%5.2f)  %15.2f  %12.2f\n",
            level, m[0], r[0].first, r[0].second, m[1], r[1].first, r[1].second, m[2], r[2].first,
            r[2].second, m[1] / m[0], m[0] / m[2]);
    }
    if (levels > 1)
        std::printf("level 0 / level %d (shipped, CPU): %.2f\n", levels - 1,
                    shippedMs.front() / shippedMs.back());
}

// Median frame times of two ways of drawing, timed in alternating blocks so
// that a change in the machine's load falls on both alike.
std::pair<double, double> inTurn(const QString& file, int levelA, bool variantA, int levelB,
                                 bool variantB) {
    std::vector<double> a, b;
    for (int block = 0; block < 4; ++block) {
        const std::vector<double> ta = frameTimesOf(file, levelA, variantA);
        const std::vector<double> tb = frameTimesOf(file, levelB, variantB);
        a.insert(a.end(), ta.begin(), ta.end());
        b.insert(b.end(), tb.begin(), tb.end());
    }
    return {median(a), median(b)};
}

// The finest level against the one before it; and where the cameras fill
// several arrays, the cost of picking each corner's array: the picking build
// against the shipped first-array build on the finest level whose cameras all
// lie in the first array (the same picture).
void compareInTurn(const QString& file) {
    int finest = -1, firstArrayLevel = -1;
    size_t pages = 0;
    {
        registerPrograms(nullptr);
        QDomDocument doc;
        doc.setContent(QStringLiteral("<LightField name=\"bench\" file=\"%1\"/>").arg(file));
        QLightFieldRenderObject object(doc.documentElement());
        object.initialize();
        const LightField& lf = *object.lightFieldData->lightField();
        finest = int(lf.parameterization.lodCount) - 1;
        pages = lf.imageSets.empty() ? 0 : lf.imageSets.at(0)->colorArray.size();
        for (int l = 0; l <= finest; ++l)
            if (RaycastSingleDraw::inFirstPage(*lf.parameterization.lods[size_t(l)]))
                firstArrayLevel = l;
    }
    if (finest < 1) return;
    const auto [fine, coarser] = inTurn(file, finest, false, finest - 1, false);
    std::printf("\nin turn: level %d %.2f ms, level %d %.2f ms a frame: ratio %.2f\n", finest, fine,
                finest - 1, coarser, fine / coarser);
    if (pages < 2 || firstArrayLevel < 0) return;
    const auto [picked, first] = inTurn(file, firstArrayLevel, true, firstArrayLevel, false);
    std::printf("in turn: level %d picking each corner's array %.2f ms, as shipped (the first "
                "array's build) %.2f ms a frame: ratio %.2f\n",
                firstArrayLevel, picked, first, picked / first);
}

} // namespace

int main(int argc, char** argv) {
    ZymGLFrame::staticMetaObject.className(); // keeps the framework linked in order
    QGLApplication::prepareOpenGL();
    QApplication app(argc, argv);
    bool trace = false;
    bool perTriangle = false; // every pass on per-triangle lists (with --trace: the lists' calls)
    bool inTurnOnly = false;
    bool cpuOnly = false;
    bool roundsOnly = false;
    QString file, picturesDir, againstFile, fragmentFile;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0)
            trace = true;
        else if (std::strcmp(argv[i], "--per-triangle") == 0)
            perTriangle = true;
        else if (std::strcmp(argv[i], "--in-turn") == 0)
            inTurnOnly = true;
        else if (std::strcmp(argv[i], "--cpu") == 0)
            cpuOnly = true;
        else if (std::strcmp(argv[i], "--rounds") == 0)
            roundsOnly = true;
        else if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc)
            picturesDir = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--against") == 0 && i + 1 < argc)
            againstFile = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--fragment") == 0 && i + 1 < argc)
            fragmentFile = QString::fromLocal8Bit(argv[++i]);
        else
            file = QString::fromLocal8Bit(argv[i]);
    }
    if (!fragmentFile.isEmpty()) {
        QFile fragment(fragmentFile);
        if (!fragment.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_raycast: cannot read %s\n", qPrintable(fragmentFile));
            return 1;
        }
        g_fragmentText = QString::fromUtf8(fragment.readAll());
    }
    QTemporaryDir dir;
    if (file.isEmpty()) {
        std::printf("making the demo light field (2562 cameras, 128 px) ...\n");
        file = makeDemo(dir.path());
    }

    ZymGLFrame frame(nullptr, nullptr);
    frame.resize(64, 64);
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame))
        std::fprintf(stderr, "the GL window was not exposed\n");
    frame.grabFramebuffer();
    frame.makeCurrent();

    if (cpuOnly) {
        registerPrograms(nullptr);
        QDomDocument doc;
        doc.setContent(QStringLiteral("<LightField name=\"bench\" file=\"%1\"/>").arg(file));
        QLightFieldRenderObject object(doc.documentElement());
        object.initialize();
        cpuTable(file, int(object.lightFieldData->lightField()->parameterization.lodCount));
        return 0;
    }
    if (!againstFile.isEmpty()) {
        QFile against(againstFile);
        if (!against.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_raycast: cannot read %s\n", qPrintable(againstFile));
            return 1;
        }
        registerPrograms(nullptr);
        QDomDocument doc;
        doc.setContent(QStringLiteral("<LightField name=\"bench\" file=\"%1\"/>").arg(file));
        QLightFieldRenderObject object(doc.documentElement());
        object.initialize();
        compareAgainst(file, againstFile, QString::fromUtf8(against.readAll()),
                       int(object.lightFieldData->lightField()->parameterization.lodCount),
                       picturesDir);
        return 0;
    }

    // The shipped program and the march as first written are timed and their
    // pictures compared; the two step-counting variants count the march's work;
    // last the shipped program is timed once more on per-triangle lists. The
    // literal march edits the per-triangle program, so it is drawn that way; the
    // shipped march's rounds are counted as it is drawn.
    const std::vector<raycastervariants::Edit>* variants[] = {
        nullptr, &raycastervariants::literalMarch(), &raycastervariants::countSteps(),
        &raycastervariants::countLiteralSteps(), nullptr};
    std::vector<std::vector<double>> frameTimes(3);
    std::vector<std::vector<double>> meanSteps(2);
    std::vector<std::vector<std::vector<uint8_t>>> pictures(3);
    std::vector<QString> drawPaths;
    double quad = 0;
    for (int v = 0; v < 5; ++v) {
        const bool countSteps = v == 2 || v == 3;
        const size_t timed = v == 4 ? 2 : size_t(v);
        if ((trace && v > 0) || inTurnOnly) break;
        if (roundsOnly && v != 2) continue;
        try {
            registerPrograms(variants[v], v == 2);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_raycast: %s\n", e.what());
            return 1;
        }
        QDomDocument doc;
        doc.setContent(QStringLiteral("<LightField name=\"bench\" file=\"%1\"/>").arg(file));
        QLightFieldRenderObject object(doc.documentElement());
        QElapsedTimer load;
        load.start();
        object.initialize();
        if (auto* raycaster = dynamic_cast<QPRM_SphereHemisphere_Raycast*>(object.renderer);
            raycaster && ((v > 0 && v != 2) || perTriangle)) {
            raycaster->perTriangleOnly = true;
            raycaster->updateDisplayLists();
        }
        const int levels = object.lightFieldData->lightField()->parameterization.lodCount;
        if (v == 0 && !trace)
            std::printf("%s: %u cameras, %d levels, loaded in %.0f ms\n", qPrintable(file),
                        object.lightFieldData->lightField()->parameterization.cameraCount, levels,
                        double(load.nsecsElapsed()) / 1e6);
        auto colour = target(countSteps);
        colour->bind();
        if (trace) {
            // Each level's frame stands between two glFlush calls in the trace.
            for (int level = 0; level < levels; ++level) {
                beginFrame();
                camera(0);
                object.render(level); // compiles the level's list
                glFlush();
                object.render(level);
                glFlush();
            }
            colour->unbind();
            return 0;
        }
        if (v == 0) {
            quad = median(quadFrames().wall);
            std::printf("textured full-screen quad: %.2f ms\n", quad);
        }
        for (int level = 0; level < levels; ++level) {
            if (!countSteps) {
                beginFrame();
                camera(0);
                object.render(level); // compiles the list outside the timing
                glFinish();
                std::vector<uint8_t> picture(size_t(kSize) * kSize * 4);
                glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
                pictures[timed].push_back(std::move(picture));
                std::vector<double> times;
                GLuint query = 0;
                glGenQueries(1, &query);
                GLuint fragments = 0;
                for (int i = 0; i < kFrames; ++i) {
                    QElapsedTimer timer;
                    timer.start();
                    beginFrame();
                    camera(3.0 * i);
                    if (i == 0) glBeginQuery(GL_SAMPLES_PASSED, query);
                    object.render(level);
                    if (i == 0) glEndQuery(GL_SAMPLES_PASSED);
                    glFinish();
                    times.push_back(double(timer.nsecsElapsed()) / 1e6);
                    if (i == 0) glGetQueryObjectuiv(query, GL_QUERY_RESULT, &fragments);
                }
                glDeleteQueries(1, &query);
                const double ms = median(times);
                frameTimes[timed].push_back(ms);
                if (v == 0) {
                    drawPaths.push_back(object.drawPath(level));
                    std::printf("level %d: %7.2f ms a frame (%.1f fps), %7u fragments written, "
                                "%.1f x the quad\n",
                                level, ms, 1000.0 / ms, fragments, ms / quad);
                }
            } else {
                beginFrame();
                camera(0);
                object.render(level);
                std::vector<float> pixels(size_t(kSize) * kSize * 4);
                glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_FLOAT, pixels.data());
                double steps = 0;
                long marched = 0, hits = 0;
                // The rasterizer shades 4 × 4 blocks in lockstep: a block costs the
                // rounds of its slowest fragment.
                std::vector<double> blockMax(size_t(kSize / 4) * (kSize / 4), -1.0);
                for (size_t p = 0; p < pixels.size(); p += 4) {
                    if (pixels[p + 2] != 0.0f || pixels[p + 3] != 1.0f)
                        continue; // not written by the march
                    if (pixels[p] == 0.0f && pixels[p + 1] == 0.0f) continue; // cleared
                    const double rounds = pixels[p] * 1024.0;
                    steps += rounds;
                    ++marched;
                    hits += pixels[p + 1] > 0.5f;
                    const size_t x = (p / 4) % kSize, y = (p / 4) / kSize;
                    double& block = blockMax[(y / 4) * (kSize / 4) + x / 4];
                    block = std::max(block, rounds);
                }
                double blockRounds = 0;
                long blocks = 0;
                for (double b : blockMax)
                    if (b >= 0) {
                        blockRounds += b;
                        ++blocks;
                    }
                meanSteps[size_t(v - 2)].push_back(marched ? steps / marched : 0.0);
                std::printf("%s, level %d: %ld fragments marched (%ld ended on a surface or the "
                            "far side), %.1f rounds of 3 depth lookups each on average, %.1f "
                            "for the slowest of a 4 x 4 block\n",
                            v == 2 ? "shipped" : "literal", level, marched, hits,
                            marched ? steps / marched : 0.0, blocks ? blockRounds / blocks : 0.0);
            }
        }
        colour->unbind();
    }

    if (inTurnOnly) {
        compareInTurn(file);
        return 0;
    }
    if (roundsOnly) return 0;
    std::printf("\nlevel  path                 literal ms  shipped ms  speed-up  x quad  "
                "steps literal  steps shipped  PSNR vs literal  per-triangle ms  PSNR vs it\n");
    for (size_t level = 0; level < frameTimes[0].size(); ++level) {
        auto picture = [](const std::vector<uint8_t>& rgba) {
            return QImage(rgba.data(), kSize, kSize, QImage::Format_RGBA8888);
        };
        const ImageComparison c =
            ImageCompare::compare(picture(pictures[0][level]), picture(pictures[1][level]));
        const ImageComparison t =
            ImageCompare::compare(picture(pictures[0][level]), picture(pictures[2][level]));
        if (!picturesDir.isEmpty()) {
            // Read back bottom row first: flipped to be seen the right way up.
            picture(pictures[0][level])
                .mirrored()
                .save(QStringLiteral("%1/level%2-shipped.png").arg(picturesDir).arg(level));
            picture(pictures[1][level])
                .mirrored()
                .save(QStringLiteral("%1/level%2-literal.png").arg(picturesDir).arg(level));
        }
        std::printf(
            "%5zu  %-19s  %10.2f  %10.2f  %7.2fx  %6.1f  %13.1f  %13.1f  %12.1f dB  %15.2f  "
            "%7.1f dB\n",
            level, qPrintable(drawPaths[level]), frameTimes[1][level], frameTimes[0][level],
            frameTimes[1][level] / frameTimes[0][level], frameTimes[0][level] / quad,
            meanSteps[1][level], meanSteps[0][level], c.psnr, frameTimes[2][level], t.psnr);
    }
    cpuTable(file, int(frameTimes[0].size()));
    compareInTurn(file);
    return 0;
}
