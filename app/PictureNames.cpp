/*
 * Builds the names pictures are offered or saved under, and checks a chosen name before anything
 * is drawn or written. The two name builders share one fallback for a file that leaves no stem,
 * and no state is kept between calls.
 */
#include "PictureNames.h"

#include <QFileInfo>
#include <QImageWriter>

namespace {
QString stem(const QString& lightFieldFile) {
    // The part after the last dot goes, so a file called just ".lfs" leaves nothing and takes the
    // fallback.
    const QString name = QFileInfo(lightFieldFile).completeBaseName();
    return name.isEmpty() ? QStringLiteral("orbicon") : name;
}
} // namespace

namespace PictureNames {

QString defaultName(const QString& lightFieldFile) {
    return stem(lightFieldFile) + QStringLiteral(".png");
}

QString screenshotPath(const QDir& folder, const QString& lightFieldFile, const QDateTime& time) {
    const QString base =
        QStringLiteral("orbicon-%1-%2")
            .arg(lightFieldFile.isEmpty() ? QStringLiteral("view") : stem(lightFieldFile),
                 time.toString(QStringLiteral("yyyyMMdd-hhmmss")));
    QString path = folder.filePath(base + QStringLiteral(".png"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QStringLiteral("%1-%2.png").arg(base).arg(n));
    return path;
}

QString saveProblem(const QString& fileName) {
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    if (name.isEmpty()) return QStringLiteral("no file name given");
    const QString suffix = info.suffix().toLower();
    if (suffix.isEmpty())
        return QStringLiteral("%1: the name has no suffix; add .png or .jpg").arg(name);
    // Qt lists its formats in lower case, hence the lowered suffix: "A.PNG" is looked up as "png".
    if (!QImageWriter::supportedImageFormats().contains(suffix.toLatin1()))
        return QStringLiteral("%1: pictures cannot be written as .%2; use .png or .jpg")
            .arg(name, suffix);
    // A bare "a.png" is checked against the current directory.
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("%1: the folder %2 does not exist").arg(name, folder.filePath());
    return QString();
}

} // namespace PictureNames
