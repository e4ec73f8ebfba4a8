// Frame time of a slider drag in layered mode against a full layered frame.
//
// Makes a four-layer light field with lfkit (the demo scene and three assimp test
// models, one image set each), opens it in a 512 × 512 viewer and times, in the
// same run:
//   - full frames: all four layers ray-cast into their targets, then the
//     composite pass (what a camera change costs);
//   - composite frames: the layers stay in their targets and only the composite
//     pass runs (what a slider drag costs);
//   - slider moves sent as mouse events to the widget, each repainting through
//     Qt as a drag does (the composite pass plus Qt's own work).
// Each figure is the median of several frames, timed up to glFinish. The ratio
// that counts is composite / full; it should stay below 0.1.
//
// Usage: bench_layered [LIGHTFIELD.lfs]   (default: made with lfkit in a temporary directory)
#include "../tests/support/QPrismoWidgetProbe.h"
#include "QException.h"
#include "QGLApplication.h"
#include "QOpenGLDatabase.h"
#include "QPrismoWidget.h"
#include "ShaderSources.h"
#include "Startup.h"
#include "ZymCg.h"

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSize = 512;
constexpr int kFullFrames = 7;
constexpr int kCompositeFrames = 31;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool makeLightField(const QString& file) {
    const QString models = QStringLiteral("/usr/share/assimp/models/OBJ/");
    const QStringList arguments = {QStringLiteral("make"),
                                   QStringLiteral("--layers"),
                                   QStringLiteral("--demo"),
                                   models + QStringLiteral("spider.obj"),
                                   models + QStringLiteral("box.obj"),
                                   models + QStringLiteral("WusonOBJ.obj"),
                                   QStringLiteral("--subdivisions"),
                                   QStringLiteral("3"),
                                   QStringLiteral("--size"),
                                   QStringLiteral("128"),
                                   QStringLiteral("-o"),
                                   file};
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(LFKIT_PATH), arguments);
    process.waitForFinished(-1);
    std::printf("%s", process.readAllStandardOutput().constData());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void sendMouse(QWidget* widget, QEvent::Type type, int x, int y) {
    const QPointF p(x, y);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, p, widget->mapToGlobal(p), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

int run(const QString& file) {
    const QFileInfo info(file);
    QDomDocument document;
    QString layers;
    for (int i = 0; i < 4; ++i)
        layers += QStringLiteral("<layer name=\"layer%1\" index=\"%1\"/>").arg(i);
    document.setContent(
        QStringLiteral(
            "<MultiLightField mode=\"layered\"><LightField name=\"bench\"/>%1"
            "<OpenGL><LightField name=\"bench\" file=\"%2\"/></OpenGL></MultiLightField>")
            .arg(layers, info.fileName()));
    QDomElement root = document.documentElement();
    root.setAttribute(QStringLiteral("_path"), info.absolutePath());
    root.firstChildElement(QStringLiteral("OpenGL"))
        .setAttribute(QStringLiteral("_path"), info.absolutePath());

    QPrismoWidget viewer(nullptr);
    viewer.resize(kSize, kSize);
    viewer.show();
    QElapsedTimer wait;
    wait.start();
    while (!(viewer.windowHandle() && viewer.windowHandle()->isExposed()) && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    viewer.grabFrameBuffer(); // the context and GLEW
    viewer.setScene(root);
    if (viewer.width() != kSize || viewer.height() != kSize ||
        QPrismoWidgetProbe::state(viewer).layers.indices.size() != 4) {
        std::fprintf(stderr, "bench_layered: the viewer is %dx%d with %d layers\n", viewer.width(),
                     viewer.height(), int(QPrismoWidgetProbe::state(viewer).layers.indices.size()));
        return 1;
    }
    QPrismoWidgetProbe::state(viewer).layers.weights = {0.25, 0.25, 0.25, 0.25};

    // Warm up: targets, programs, textures resident.
    QPrismoWidgetProbe::allLayersDirty(viewer) = true;
    viewer.drawFrameMilliseconds();
    viewer.drawFrameMilliseconds();

    std::vector<double> full, composite, moves;
    int passes = QPrismoWidgetProbe::layerPasses(viewer);
    for (int i = 0; i < kFullFrames; ++i) {
        QPrismoWidgetProbe::allLayersDirty(viewer) = true;
        full.push_back(viewer.drawFrameMilliseconds());
    }
    const double fullPasses =
        double(QPrismoWidgetProbe::layerPasses(viewer) - passes) / kFullFrames;

    passes = QPrismoWidgetProbe::layerPasses(viewer);
    QPrismoWidgetProbe::allLayersDirty(viewer) = false;
    for (int i = 0; i < kCompositeFrames; ++i)
        composite.push_back(viewer.drawFrameMilliseconds());
    const int compositePasses = QPrismoWidgetProbe::layerPasses(viewer) - passes;

    // A real drag of slider 0, one mouse move per repaint.
    passes = QPrismoWidgetProbe::layerPasses(viewer);
    sendMouse(&viewer, QEvent::MouseButtonPress, 100, 14);
    for (int i = 0; i < kCompositeFrames; ++i) {
        QElapsedTimer timer;
        timer.start();
        sendMouse(&viewer, QEvent::MouseMove, 40 + 12 * i, 14);
        viewer.makeCurrent();
        glFinish();
        viewer.doneCurrent();
        moves.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    sendMouse(&viewer, QEvent::MouseButtonRelease, 100, 80);
    const int movePasses = QPrismoWidgetProbe::layerPasses(viewer) - passes;

    const double f = median(full), c = median(composite), m = median(moves);
    std::printf("layered frames at %dx%d, 4 layers (%s)\n", kSize, kSize,
                qPrintable(info.fileName()));
    std::printf(
        "  full frame (4 layers ray-cast + composite): %8.2f ms  (%.1f layer passes per frame)\n",
        f, fullPasses);
    std::printf(
        "  slider-drag repaint (composite pass only):  %8.2f ms  (%d layer passes in %d frames)\n",
        c, compositePasses, kCompositeFrames);
    std::printf(
        "  slider move through mouse events:           %8.2f ms  (%d layer passes in %d moves)\n",
        m, movePasses, kCompositeFrames);
    std::printf("  ratio composite / full: %.3f  (target < 0.1)\n", c / f);
    std::printf("  ratio mouse move / full: %.3f\n", m / f);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QGLApplication::prepareOpenGL();
    QGLApplication app(argc, argv);
    try {
        app.readConfiguration(appConfigXml); // the four offscreen targets
        registerShaderPrograms();
        Zym::s_pCg->readShaderInit(ShaderSources::shaderInitXml());

        QTemporaryDir dir;
        QString file =
            argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("layers.lfs"));
        if (argc <= 1 && !makeLightField(file)) {
            std::fprintf(stderr, "bench_layered: lfkit make failed\n");
            return 1;
        }
        const int result = run(file);
        QOpenGLDatabase::database()->clear();
        return result;
    } catch (const QException& e) {
        std::fprintf(stderr, "bench_layered: %s\n", qPrintable(e.message()));
        QOpenGLDatabase::database()->clear();
        return 1;
    }
}
