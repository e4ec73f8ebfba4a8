/*
 * Turns a COLMAP text model into a PosedDataset in one call. cameras.txt is read first into a map
 * by camera id, because each entry of images.txt refers to its camera by that id. images.txt is
 * then gone through twice: once to find and count the image lines, once to build a frame from
 * each. A frame gets its pose, its picture's path once the size matches the camera's, and the path
 * of a depth map that exists. The first problem ends the read through fail(), so no partial
 * dataset is returned.
 */
#include "ColmapModelReader.h"

#include "PictureSize.h"
#include "QException.h"
#include "RegularFileOpen.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cmath>
#include <map>

namespace {

// 512 << 20 is 536,870,912, which still fits the int the shift is computed in.
constexpr qint64 kMaxTextBytes = 512 << 20;

[[noreturn]] void fail(const QString& where, const QString& cause) {
    throw QException(where + QStringLiteral(": ") + cause);
}

struct Intrinsics {
    int width = 0, height = 0;
    double fx = 0, fy = 0, cx = 0, cy = 0;
};

// Callers report index + 1 as the line number, so blank lines stay in the list. A carriage return
// at a line's end also stays, and goes when callers trim.
QStringList linesOf(const QString& path) {
    QByteArray bytes;
    try {
        bytes = readSmallRegularFile(path, kMaxTextBytes, QStringLiteral("a COLMAP text file"));
    } catch (const QException& e) {
        fail(path, e.message());
    }
    return QString::fromUtf8(bytes).split(QLatin1Char('\n'));
}

bool isComment(const QString& line) {
    return line.trimmed().startsWith(QLatin1Char('#'));
}

double finite(const QString& text, bool* ok) {
    const double v = text.toDouble(ok);
    if (!std::isfinite(v)) *ok = false;
    return v;
}

std::map<long long, Intrinsics> readCameras(const QString& path) {
    std::map<long long, Intrinsics> cameras;
    const QStringList lines = linesOf(path);
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || isComment(line)) continue;
        const QString where = QStringLiteral("%1: line %2").arg(path).arg(n + 1);
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 4)
            fail(where, QStringLiteral("expects CAMERA_ID MODEL WIDTH HEIGHT PARAMS"));
        // Each conversion overwrites `ok`, so `all` gathers the results and one test covers id,
        // width and height.
        bool ok = true, all = true;
        const long long id = f[0].toLongLong(&ok);
        all = all && ok;
        Intrinsics in;
        in.width = f[2].toInt(&ok);
        all = all && ok;
        in.height = f[3].toInt(&ok);
        all = all && ok;
        if (!all || in.width < 1 || in.height < 1 || in.width > PosedDatasetLimits::kMaxSide ||
            in.height > PosedDatasetLimits::kMaxSide)
            fail(where, QStringLiteral("the camera id or size does not parse"));
        const QString& model = f[1];
        // Every field after the size is collected, so a surplus parameter is refused by the count
        // below just as a lacking one is.
        std::vector<double> p;
        for (int k = 4; k < f.size(); ++k) {
            p.push_back(finite(f[k], &ok));
            if (!ok) fail(where, QStringLiteral("parameter '%1' is not a finite number").arg(f[k]));
        }
        // "1 PINHOLE 640 480 500 510 320 240" gives fx 500, fy 510, cx 320, cy 240. SIMPLE_PINHOLE
        // has one focal length, so "500 320 240" fills fx and fy with 500.
        if (model == QLatin1String("PINHOLE") && p.size() == 4) {
            in.fx = p[0], in.fy = p[1], in.cx = p[2], in.cy = p[3];
        } else if (model == QLatin1String("SIMPLE_PINHOLE") && p.size() == 3) {
            in.fx = in.fy = p[0], in.cx = p[1], in.cy = p[2];
        } else if (model == QLatin1String("PINHOLE") || model == QLatin1String("SIMPLE_PINHOLE")) {
            fail(where, QStringLiteral("%1 takes %2 parameters, not %3")
                            .arg(model)
                            .arg(model == QLatin1String("PINHOLE") ? 4 : 3)
                            .arg(p.size()));
        } else {
            fail(where, QStringLiteral("camera %1 is %2; only PINHOLE and SIMPLE_PINHOLE are read "
                                       "(undistort the model first: colmap image_undistorter)")
                            .arg(id)
                            .arg(model));
        }
        if (!(in.fx > 0) || !(in.fy > 0))
            fail(where, QStringLiteral("the focal length must be above 0"));
        // If an id occurs twice, the later line replaces the earlier one.
        cameras[id] = in;
    }
    if (cameras.empty()) fail(path, QStringLiteral("no cameras"));
    return cameras;
}

// The first candidate that is a file wins, so a geometric map is preferred to a photometric one,
// and both to the other formats. For "a/b.jpg" the order is a/b.jpg.geometric.bin,
// a/b.jpg.photometric.bin, a/b.exr, a/b.npy, a/b.png. With none there the result is a null string,
// which the caller reports.
QString depthFileOf(const QDir& folder, const QString& name) {
    const QString base = folder.absoluteFilePath(name);
    // Only the last suffix is cut: "cam.01.jpg" has 10 characters, less 3 and the dot leaves
    // "cam.01".
    const QString stem = QFileInfo(name).suffix().isEmpty()
                             ? name
                             : name.left(name.size() - QFileInfo(name).suffix().size() - 1);
    const QStringList candidates = {base + QStringLiteral(".geometric.bin"),
                                    base + QStringLiteral(".photometric.bin"),
                                    folder.absoluteFilePath(stem + QStringLiteral(".exr")),
                                    folder.absoluteFilePath(stem + QStringLiteral(".npy")),
                                    folder.absoluteFilePath(stem + QStringLiteral(".png"))};
    for (const QString& c : candidates)
        if (QFileInfo(c).isFile()) return c;
    return QString();
}

} // namespace

PosedDataset readColmapModel(const QString& modelFolder, const QString& imageFolder,
                             const QString& depthFolder, double depthScale) {
    const QDir model(modelFolder), images(imageFolder), depths(depthFolder);
    const std::map<long long, Intrinsics> cameras =
        readCameras(model.filePath(QStringLiteral("cameras.txt")));
    const QString imagesTxt = model.filePath(QStringLiteral("images.txt"));
    const QStringList lines = linesOf(imagesTxt);
    PosedDataset dataset;
    dataset.source = modelFolder;
    // Image lines alternate with lines of 2D points, which may be empty.
    std::vector<int> imageLines;
    // The line after an image line is skipped unseen, so an empty list of points keeps the pairs
    // in step: with an image at index 4, an empty line at 5 and an image at 6, indices 4 and 6 are
    // kept. Blank lines and comments are passed over only where an image line is due.
    for (int n = 0; n < lines.size(); ++n) {
        if (isComment(lines[n]) || lines[n].trimmed().isEmpty()) continue;
        imageLines.push_back(n);
        ++n; // its points
        // Tested while collecting, so a model that is too large is refused before any picture is
        // looked at.
        if (int(imageLines.size()) > PosedDatasetLimits::kMaxFrames)
            fail(imagesTxt, QStringLiteral("more than %1 images; a light field takes at most %1 "
                                           "cameras")
                                .arg(PosedDatasetLimits::kMaxFrames));
    }
    if (imageLines.empty()) fail(imagesTxt, QStringLiteral("no images"));
    for (int n : imageLines) {
        const QString where = QStringLiteral("%1: line %2").arg(imagesTxt).arg(n + 1);
        const QStringList f = lines[n].trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 10)
            fail(where, QStringLiteral("expects IMAGE_ID QW QX QY QZ TX TY TZ CAMERA_ID NAME"));
        ColmapPose pose;
        bool ok = true;
        // The fields are kept in file order, W first: f[1] to f[4] are the quaternion, f[5] to
        // f[7] the translation, f[8] the camera id.
        for (int k = 0; k < 4; ++k) {
            pose.quaternion[size_t(k)] = finite(f[1 + k], &ok);
            if (!ok) fail(where, QStringLiteral("the quaternion is not finite numbers"));
        }
        for (int k = 0; k < 3; ++k) {
            pose.translation[size_t(k)] = finite(f[5 + k], &ok);
            if (!ok) fail(where, QStringLiteral("the translation is not finite numbers"));
        }
        // Text that is no number converts to 0, which could be a real id, so `ok` has to be tested
        // along with the lookup.
        const auto camera = cameras.find(f[8].toLongLong(&ok));
        if (!ok || camera == cameras.end())
            fail(where, QStringLiteral("camera %1 is not in cameras.txt").arg(f[8]));
        // The name is the rest of the line (names may hold spaces).
        const QString name =
            lines[n].trimmed().section(QLatin1Char(' '), 9, -1, QString::SectionSkipEmpty);
        PosedFrame frame;
        frame.name = QStringLiteral("%1 (%2)").arg(where, name);
        frame.imagePath = images.absoluteFilePath(name);
        QString sizeError;
        const QSize size = pictureSize(frame.imagePath, &sizeError);
        if (!size.isValid()) fail(frame.imagePath, sizeError);
        const Intrinsics& in = camera->second;
        // Focal length and centre are in pixels of the camera's stated size, so they would not fit
        // a picture of another size.
        if (size.width() != in.width || size.height() != in.height)
            fail(frame.imagePath, QStringLiteral("the picture is %1x%2 pixels, its camera %3x%4")
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(in.width)
                                      .arg(in.height));
        // Only the file's presence is checked here; its contents and size are not read.
        frame.depthPath = depthFileOf(depths, name);
        if (frame.depthPath.isEmpty())
            fail(depths.absoluteFilePath(name),
                 QStringLiteral("no depth map (NAME.geometric.bin, .exr, .npy or .png) in %1")
                     .arg(depthFolder));
        frame.depthScale = depthScale;
        try {
            // A pose or camera refused by the conversion is reported with the line of images.txt
            // it came from.
            frame.camera =
                pinholeOfColmapPose(pose, in.width, in.height, in.fx, in.fy, in.cx, in.cy);
        } catch (const QException& e) {
            fail(where, e.message());
        }
        dataset.frames.push_back(std::move(frame));
    }
    return dataset;
}
