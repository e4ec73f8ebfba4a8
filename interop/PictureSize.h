#pragma once

#include <QSize>
#include <QString>

// The size of a picture file from its header (nothing decoded); invalid with
// the reason in `error` when it is missing, not a regular file, not a picture
// Qt reads, or larger than PosedDatasetLimits::kMaxSide a side.
QSize pictureSize(const QString& path, QString* error);
