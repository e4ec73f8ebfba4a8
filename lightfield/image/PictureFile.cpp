/*
 * Picks the image format from the path's suffix, ignoring case, and encodes the picture through
 * writeFileSafely().
 */
#include "PictureFile.h"

#include "QException.h"
#include "SafeFileWrite.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

void savePicture(const QImage& image, const QString& path) {
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format))
        throw QException(
            QStringLiteral("cannot write pictures of type '%1'").arg(QString::fromLatin1(format)));
    writeFileSafely(path, [&](QIODevice& device) {
        QImageWriter writer(&device, format);
        // The exception leaves the callback, so a failed encoding does not look like a finished
        // write.
        if (!writer.write(image)) throw QException(writer.errorString());
    });
}
