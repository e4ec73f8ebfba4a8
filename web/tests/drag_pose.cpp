// The desktop's pose after scripted pointer input, for the web page's
// navigation test: the viewer's home camera (as QPrismoWidget sets it up),
// turned by --yaw/--pitch as orbicon's options do, then each grab fed to the
// desktop's CameraManipulator. Writes the camera file orbicon --camera-in reads.
//   drag_pose W H YAW PITCH OUT.json OP…
//   OP: rotate|zoom|pan:x0,y0:x1,y1:…   (a grab from the first point through the others)
//       wheel:N                          (N notches, forward positive)
#include "CameraManipulator.h"
#include "CameraView.h"
#include "ViewerState.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: drag_pose W H YAW PITCH OUT.json OP...\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    ViewCamera camera = ViewerState::startCamera();
    camera.orbit(std::atof(argv[3]), std::atof(argv[4]));
    CameraManipulator manipulator(camera);
    manipulator.setViewport(width, height);
    for (int i = 6; i < argc; ++i) {
        const QStringList parts = QString::fromLocal8Bit(argv[i]).split(QLatin1Char(':'));
        if (parts[0] == QLatin1String("wheel")) {
            manipulator.scroll(parts.value(1).toDouble());
            continue;
        }
        const CameraManipulator::Grab grab =
            parts[0] == QLatin1String("zoom")  ? CameraManipulator::Grab::Zoom
            : parts[0] == QLatin1String("pan") ? CameraManipulator::Grab::Pan
                                               : CameraManipulator::Grab::Rotate;
        for (int k = 1; k < parts.size(); ++k) {
            const QStringList xy = parts[k].split(QLatin1Char(','));
            const int x = xy.value(0).toInt(), y = xy.value(1).toInt();
            if (k == 1)
                manipulator.grabBegin(x, y, grab);
            else
                manipulator.grabUpdate(x, y);
        }
        manipulator.grabEnd();
    }
    const CameraView view = camera.view(width, height);
    QFile out(QString::fromLocal8Bit(argv[5]));
    if (!out.open(QIODevice::WriteOnly) || out.write(view.toJson()) < 0) {
        std::fprintf(stderr, "drag_pose: cannot write %s\n", argv[5]);
        return 1;
    }
    const CameraPose pose = camera.pose();
    std::printf(
        "{\"rotation\": [%.17g, %.17g, %.17g, %.17g], \"zoom\": %.17g, \"pan\": [%.17g, %.17g]}\n",
        pose.rotation.w, pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.zoom, pose.panX,
        pose.panY);
    return 0;
}
