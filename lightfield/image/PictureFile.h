#pragma once

#include <QString>

class QImage;

// Writes `image` as a picture of the type its suffix names (png, jpg, …),
// completely or not at all (see writeFileSafely). Throws a QException with the
// reason when the type is unknown or the file cannot be written.
void savePicture(const QImage& image, const QString& path);
