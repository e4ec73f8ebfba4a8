/*
 * Encodes a QImage into a PNG file through libpng's C interface and turns failures into
 * QException. write settles the pixel format and owns the Writer, encode makes the libpng calls,
 * and onError carries a libpng failure back to encode by a long jump. The message travels in the
 * Writer's buffer, so the exception is thrown only after encode has returned.
 */
#include "PngFile.h"

#include "QException.h"

#include <QFile>
#include <QSysInfo>

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

// libpng's state for one file, released however the writing ends.
struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE* file = nullptr;
    char error[256] = {};

    // Closes the file on the paths that throw early; write sets file to null before it closes the
    // file itself.
    ~Writer() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
    }
};

// libpng requires that its error handler does not return. The message is copied, cut to 255
// characters, because it may lie in a stack frame that the jump discards.
[[noreturn]] void onError(png_structp png, png_const_charp message) {
    auto* writer = static_cast<Writer*>(png_get_error_ptr(png));
    std::snprintf(writer->error, sizeof writer->error, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Writes the rows; false when libpng failed (the cause in writer.error). No
// object with a destructor lives in this frame, which longjmp leaves.
bool encode(Writer& writer, const QImage& image, int bitDepth, int colorType) {
    // Has to run before the libpng calls below, since an error in one of them lands here with a
    // non-zero value.
    if (setjmp(png_jmpbuf(writer.png))) return false;
    png_init_io(writer.png, writer.file);
    png_set_IHDR(writer.png, writer.info, png_uint_32(image.width()), png_uint_32(image.height()),
                 bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(writer.png, 1);
    png_set_compression_strategy(writer.png, Z_RLE);
    png_set_filter(writer.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    // Goes before png_set_swap, which libpng expects after the header is written.
    png_write_info(writer.png, writer.info);
    // PNG's 16-bit samples are big-endian.
    if (bitDepth == 16 && QSysInfo::ByteOrder == QSysInfo::LittleEndian) png_set_swap(writer.png);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(writer.png, image.constScanLine(y));
    png_write_end(writer.png, writer.info);
    return true;
}

} // namespace

namespace PngFile {

void write(const QString& path, const QImage& source) {
    QImage image = source;
    // These three formats already have the sample layout libpng takes; a conversion that fails
    // leaves a null image, caught below.
    if (image.format() != QImage::Format_RGB888 && image.format() != QImage::Format_RGBA8888 &&
        image.format() != QImage::Format_Grayscale16)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888
                                                              : QImage::Format_RGB888);
    if (image.isNull()) throw QException(QStringLiteral("no picture to write"));
    const bool gray = image.format() == QImage::Format_Grayscale16;
    const int colorType = gray                                        ? PNG_COLOR_TYPE_GRAY
                          : image.format() == QImage::Format_RGBA8888 ? PNG_COLOR_TYPE_RGB_ALPHA
                                                                      : PNG_COLOR_TYPE_RGB;
    Writer writer;
    writer.file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!writer.file)
        throw QException(QStringLiteral("cannot make the file (%1)")
                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, onError, onWarning);
    if (writer.png) writer.info = png_create_info_struct(writer.png);
    if (!writer.png || !writer.info) throw QException(QStringLiteral("no memory for a PNG"));
    if (!encode(writer, image, gray ? 16 : 8, colorType))
        throw QException(QStringLiteral("cannot write the PNG: %1").arg(writer.error));
    // Taken from the Writer first, so that its destructor does not close the file a second time.
    // fclose flushes buffered data, so a full disk may show up only here.
    std::FILE* file = writer.file;
    writer.file = nullptr;
    if (std::ferror(file) || std::fclose(file) != 0)
        throw QException(QStringLiteral("cannot write the PNG (%1)")
                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace PngFile
