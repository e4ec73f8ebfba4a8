/*
 * Answers how large a picture is by opening the file through the regular-file check, asking Qt's
 * reader for its size and then applying the side limit. Each refusal fills error and returns
 * early.
 */
#include "PictureSize.h"

#include "PosedDataset.h"
#include "RegularFileOpen.h"

#include <QFile>
#include <QImageReader>

QSize pictureSize(const QString& path, QString* error) {
    QFile file;
    if (const auto refusal = openRegularFile(file, path)) {
        *error = refusal->text;
        // A default QSize is -1 by -1, which isValid() rejects.
        return {};
    }
    QImageReader reader(&file);
    const QSize size = reader.size();
    if (!size.isValid()) {
        *error = QStringLiteral("not a picture Qt reads (%1)").arg(reader.errorString());
        return {};
    }
    if (size.width() > PosedDatasetLimits::kMaxSide ||
        size.height() > PosedDatasetLimits::kMaxSide) {
        *error = QStringLiteral("%1x%2 pixels is larger than %3 a side")
                     .arg(size.width())
                     .arg(size.height())
                     .arg(PosedDatasetLimits::kMaxSide);
        return {};
    }
    return size;
}
