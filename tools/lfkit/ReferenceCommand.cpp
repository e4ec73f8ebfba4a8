// lfkit reference: the ground-truth picture of a view, traced straight from
// the model with the light field's shading.
#include "CameraView.h"
#include "CaptureModel.h"
#include "CaptureOptions.h"
#include "LfkitCommand.h"
#include "LfkitFiles.h"
#include "PixelSamples.h"
#include "QException.h"
#include "ReferenceRenderer.h"
#include "ReferenceScene.h"
#include "RegularFileOpen.h"

#include <QImage>

#include <cstdio>
#include <memory>

namespace {

constexpr qint64 kMaxCameraBytes = 64 << 20; // as orbicon --camera-in

// Checks all options before it builds the scene, so that a mistyped one is reported without
// waiting for a model to load.
int runReference(const QStringList& arguments) {
    QCommandLineParser parser;
    const QString description = QStringLiteral(
        "Renders the picture a pinhole camera sees of a model (or the demo scene), traced "
        "straight\n"
        "from the model with the shading of 'lfkit make': the reference that a view of the light\n"
        "field is measured against. The model is placed as 'lfkit make' places it (use the same\n"
        "--radius). CAMERA.json holds {\"modelview\": [16 numbers], \"projection\": [16 numbers],\n"
        "\"width\": W, \"height\": H}: OpenGL column-major matrices in the light field's "
        "coordinates.");
    parser.addOptions({
        {"demo", "Use the built-in demo scene."},
        {"camera", "The camera: model-view and projection matrices, picture size.", "CAMERA.json"},
        {"size", "Picture size WxH; overrides the camera file's width and height.", "WxH"},
        {{"o", "output"}, "The picture to write (PNG, or any format by suffix).", "REF.png"},
        {"background", "Background colour, components 0-1 (default 0,0,0).", "r,g,b", "0,0,0"},
        {"radius", "Radius the model is scaled to, as for 'lfkit make' (default 0.6).", "R", "0.6"},
        {"turn", "Turn the model by DEGREES about the vertical axis, as a turntable set does.",
         "DEGREES", "0"},
        {"samples",
         "Rays per pixel side: N x N rays averaged per pixel (default 4, an "
         "anti-aliased picture and the samples of orbicon --compare, the viewer's "
         "ground truth and lfkit eval; 1 traces the pixel centre only).",
         "N", QString::number(ReferenceRenderer::kTruthSamples)},
    });
    // More than one model is refused below, naming the second.
    parseCommandLine(parser, arguments, description,
                     {{QStringLiteral("MODEL"), QStringLiteral("The model file (or --demo).")}}, 0,
                     -1);
    const QString output = parser.value("output");
    if (output.isEmpty()) lfkitFail(QString(), QStringLiteral("no output file: give -o REF.png"));
    const QStringList models = parser.positionalArguments();
    const bool demo = parser.isSet("demo");
    // True when both are given or neither is: --demo with a model compares true with true, and no
    // --demo without a model compares false with false.
    if (demo == !models.isEmpty())
        lfkitFail(QString(), QStringLiteral("give one model file or --demo"));
    if (models.size() > 1) lfkitFail(models[1], QStringLiteral("more than one model"));
    const QString cameraPath = parser.value("camera");
    if (cameraPath.isEmpty())
        lfkitFail(QString(), QStringLiteral("no camera: give --camera CAMERA.json"));

    ReferenceRenderer::Camera camera;
    try {
        // Reading and parsing share one handler, so either failure is reported under the camera
        // file's path.
        camera = CameraView::fromJson(
            readSmallRegularFile(cameraPath, kMaxCameraBytes, QStringLiteral("a camera file")));
    } catch (const QException& e) {
        lfkitFail(cameraPath, e.message());
    }
    // parseSize writes straight into the camera, over the size that came from its file. The option
    // has no default, so without it the file's size stays.
    if (parser.isSet("size") &&
        !CaptureOptions::parseSize(parser.value("size"), &camera.width, &camera.height))
        lfkitFail("--size", QStringLiteral("expects W or WxH with each from 1 to 8192, not '%1'")
                                .arg(parser.value("size")));
    // Tested only after --size is applied, so a camera file without a picture size will do when
    // the option supplies one.
    if (camera.width < 1 || camera.height < 1)
        lfkitFail(cameraPath,
                  QStringLiteral("no picture size: give \"width\" and \"height\" or --size WxH"));
    std::array<float, 4> background;
    if (!CaptureOptions::parseColor(parser.value("background"), &background))
        lfkitFail("--background", QStringLiteral("expects r,g,b with each from 0 to 1, not '%1'")
                                      .arg(parser.value("background")));
    double radius = CaptureModel::kDefaultRadius;
    QString radiusError;
    if (!CaptureOptions::parseRadius(parser.value("radius"), &radius, &radiusError))
        lfkitFail(QString(), radiusError);
    // As far as the last set of the longest turntable `lfkit make` makes turns.
    constexpr double kMaxTurn = 360.0 * 10000;
    // Either direction is allowed, from -3,600,000 to 3,600,000 degrees.
    const double turn = numberOption(parser, QStringLiteral("turn"), QStringLiteral("degrees"),
                                     -kMaxTurn, kMaxTurn);
    // Counted per pixel side, so the work grows with its square: 4 gives 16 rays per pixel, and a
    // picture of 1920 x 1080 then takes 33,177,600 of them.
    const int samples =
        integerOption(parser, QStringLiteral("samples"), 1, PixelSamples::kMaxPerSide);

    std::unique_ptr<ReferenceScene> scene;
    try {
        // An empty path stands for the demo scene. The pointer is declared outside the block
        // because the tracer it holds is needed for rendering after the block ends.
        scene = std::make_unique<ReferenceScene>(demo ? QString() : models.first(), radius);
    } catch (const QException& e) {
        // value(0) gives an empty string when --demo was used and the list is empty, where first()
        // would need an element.
        lfkitFail(models.value(0), e.message());
    }
    // Warnings go to the error stream and do not stop the rendering.
    for (const QString& warning : scene->warnings())
        std::fprintf(stderr, "lfkit reference: %s: %s\n", qPrintable(models.value(0)),
                     qPrintable(warning));
    QImage image;
    try {
        // The renderer is a temporary that works on the scene's tracer, so the scene has to stay
        // alive until render returns. Failures at this stage are put down to the camera file, the
        // model having loaded already.
        image = ReferenceRenderer(scene->tracer()).render(camera, background, turn, samples);
    } catch (const QException& e) {
        lfkitFail(cameraPath, e.message());
    }
    // Reached only with a finished picture, so a failed rendering leaves an earlier file at the
    // output path as it was.
    writePictureFile(image, output);
    return 0;
}
} // namespace

LFKIT_COMMAND("reference", "render the ground-truth picture of a view straight from the model",
              runReference);
