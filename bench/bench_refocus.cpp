// The cost of a refocused picture against the plain view.
//
// Makes the demo light field with lfkit (642 cameras, 128-pixel images), opens it
// in a 512 × 512 viewer and times, in the same run, the plain frame and the
// converged depth-of-field frame of 8 and 32 eye positions (each drawn whole,
// added to the float sum, then divided). Figures are medians of several frames,
// timed up to glFinish. Per eye position the refocused frame should cost about
// one plain frame: the ratio per sample / plain is the accumulation's overhead.
//
// Usage: bench_refocus [LIGHTFIELD.lfs]   (default: made with lfkit in a temporary directory)
#include "../tests/support/QPrismoWidgetProbe.h"
#include "BenchViewer.h"
#include "QException.h"
#include "QGLApplication.h"
#include "QOpenGLDatabase.h"
#include "QPrismoWidget.h"
#include "QRenderObject.h"
#include "ShaderSources.h"
#include "Startup.h"
#include "ZymCg.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSize = 512;

double medianOf(int frames, const std::function<double()>& frame) {
    std::vector<double> times;
    for (int i = 0; i < frames; ++i)
        times.push_back(frame());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int measure(const QString& file) {
    const QFileInfo info(file);
    QDomDocument document;
    document.setContent(QStringLiteral("<MultiLightField><LightField name=\"bench\"/><OpenGL>"
                                       "<LightField name=\"bench\" file=\"%1\"/></OpenGL>"
                                       "</MultiLightField>")
                            .arg(info.fileName()));
    QDomElement root = document.documentElement();
    for (QDomElement e : {root, root.firstChildElement(QStringLiteral("OpenGL"))})
        e.setAttribute(QStringLiteral("_path"), info.absolutePath());

    QPrismoWidget viewer(nullptr);
    if (!benchviewer::show(viewer, kSize, "bench_refocus")) return 1;
    viewer.setScene(root);
    QPrismoWidgetProbe::state(viewer).camera.arcBall.rotate(0.4, CVector(0, 1, 0));
    viewer.drawFrameMilliseconds(); // textures resident, programs linked

    const double plain = medianOf(9, [&] { return viewer.drawFrameMilliseconds(); });
    std::printf("depth of field at %dx%d (%s)\n", kSize, kSize, qPrintable(info.fileName()));
    std::printf("  plain frame:                 %8.2f ms\n", plain);
    RefocusSettings& dof = QPrismoWidgetProbe::state(viewer).refocus;
    dof.enabled = true;
    dof.aperture = 0.1;
    for (int samples : {8, 32}) {
        dof.sampleCount = dof.samplesPerPaint = samples;
        const double refocused = medianOf(3, [&] {
            QPrismoWidgetProbe::depthOfField(viewer).restart();
            return viewer.drawFrameMilliseconds();
        });
        std::printf("  refocused, %2d eye positions: %8.2f ms  (%.2f ms each; per sample / plain "
                    "%.3f)\n",
                    samples, refocused, refocused / samples, refocused / samples / plain);
    }
    // A converged picture repaints from its sum alone.
    const double shown = medianOf(9, [&] { return viewer.drawFrameMilliseconds(); });
    std::printf("  converged repaint:           %8.2f ms  (ratio to plain %.3f)\n", shown,
                shown / plain);
    viewer.makeCurrent();
    if (QPrismoWidgetProbe::renderObject(viewer))
        QPrismoWidgetProbe::renderObject(viewer)->release();
    viewer.doneCurrent();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QGLApplication::prepareOpenGL();
    QGLApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("demo.lfs"));
    const QStringList make =
        QStringLiteral("make --demo --subdivisions 3 --size 128 -o").split(QLatin1Char(' ')) +
        QStringList{file};
    if (argc <= 1 && QProcess::execute(QStringLiteral(LFKIT_PATH), make) != 0) {
        std::fprintf(stderr, "bench_refocus: lfkit make failed\n");
        return 1;
    }
    int result = 1;
    try {
        registerShaderPrograms();
        Zym::s_pCg->readShaderInit(ShaderSources::shaderInitXml());
        result = measure(file);
    } catch (const QException& e) {
        std::fprintf(stderr, "bench_refocus: %s\n", qPrintable(e.message()));
    }
    // While Qt still runs: the database's objects ask it for the current context.
    QOpenGLDatabase::database()->clear();
    return result;
}
