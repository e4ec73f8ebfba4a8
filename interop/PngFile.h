#pragma once

#include <QImage>
#include <QString>

// PNG files for other tools, written with libpng at the settings that keep an
// export's time near the light field's read time: zlib level 1 with run-length
// matching, and the Sub filter on every row (libpng's own choice tries all five
// filters on each row, which costs more than the compression itself). The
// files are a tenth of the pixels' size on the renders of an object on a
// plain background, and as lossless as any other PNG.
namespace PngFile {
// RGB888 and RGBA8888 are written as 8-bit RGB and RGBA, Grayscale16 as 16-bit
// grey; other formats are converted to RGB888 (RGBA8888 with alpha) first.
// Throws QException with the cause (not the path).
void write(const QString& path, const QImage& image);
} // namespace PngFile
