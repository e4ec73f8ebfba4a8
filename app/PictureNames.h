#pragma once

#include <QDateTime>
#include <QDir>
#include <QString>

// Names for the pictures the window saves, and why a name cannot be used.
namespace PictureNames {

// The name Save Image offers: the light field file's name with ".png" for its
// suffixes (head.low.lfs gives head.low.png); "orbicon.png" without a file.
QString defaultName(const QString& lightFieldFile);

// A quick screenshot's path in `folder`: orbicon-<name>-<yyyyMMdd-hhmmss>.png,
// with -2, -3 … added when a picture of that name exists already.
QString screenshotPath(const QDir& folder, const QString& lightFieldFile, const QDateTime& time);

// Why no picture can be written under `fileName` ("name: cause"), or an empty
// string when one can be tried: it needs a suffix of a format Qt writes and an
// existing folder.
QString saveProblem(const QString& fileName);

} // namespace PictureNames
