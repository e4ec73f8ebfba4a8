#pragma once

#include "CameraView.h"
#include "Quilt.h"
#include "SafeFileWrite.h"
#include "ViewCamera.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The command line's poses and many-view pictures: --camera-in, and the
// --path, --turntable and --quilt renderings, each in one process that loads
// the light field once. The option table (OrbiconOptionTable) reads them.
struct ViewSequenceOptions {
    static constexpr double kDefaultFramesPerSecond = 30.0;

    std::optional<CameraView> cameraIn; // --camera-in
    QString cameraInFile;
    QString pathFile; // --path, read and checked while parsing
    QByteArray pathJson;
    int turntable = 0; // frames
    std::optional<Quilt> quilt;
    double viewCone = Quilt::kDefaultViewCone;
    bool quiltName = false;

    bool any() const { return !pathFile.isEmpty() || turntable > 0 || quilt.has_value(); }
};

// One picture for a camera.
using RenderView = std::function<QImage(const ViewCamera&)>;
// The camera of the view options with `extraYaw` degrees added to --yaw.
using OptionsCamera = std::function<ViewCamera(double extraYaw)>;

// Renders what the options ask for into `output`: path frames from `start`'s
// scene, turntable frame k at --yaw + 360 k / N, or the quilt's views turned
// about the view's vertical on top of the options' pose. No file written is
// one of `inputs`. Returns the exit code; problems go to stderr.
int renderViewSequence(const ViewSequenceOptions& options, const QString& output,
                       double framesPerSecond, const ViewCamera& start,
                       const OptionsCamera& optionsCamera, const RenderView& render,
                       const std::vector<InputFile>& inputs = {});
