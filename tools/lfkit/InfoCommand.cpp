// lfkit info FILE [--json]: what a light field file holds.
#include "LfkitCommand.h"
#include "LfkitFiles.h"

#include "ImageCodes.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Never returns null, so the result can go straight into a %s. The caller prints the number beside
// it, which keeps a code without an entry readable.
const char* formatName(uint32_t format) {
    const ImageCodes::FormatFacts* facts = ImageCodes::formatFacts(format);
    return facts ? facts->name : "unknown";
}

// Serves the colour image and the depth plane alike, which have separate compression fields with
// codes from the same list.
const char* compressionName(uint32_t compression) {
    const ImageCodes::CompressionFacts* facts = ImageCodes::compressionFacts(compression);
    return facts ? facts->name : "unknown";
}

// Also used for both kinds of plane. The text belongs to the facts entry or is a literal, so the
// caller has nothing to free.
const char* dataTypeName(uint32_t dataType) {
    const ImageCodes::DataTypeFacts* facts = ImageCodes::dataTypeFacts(dataType);
    return facts ? facts->name : "unknown";
}

// The exact count always comes first, and a rounded size joins it only from 10 KiB on: 10239
// prints as "10239 bytes", 10240 as "10240 bytes (10.0 KiB)", and 10485760 as "10485760 bytes
// (10.0 MiB)".
QString bytesText(uint64_t bytes) {
    if (bytes < 10 * 1024) return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 10 * 1024 * 1024)
        return QStringLiteral("%1 bytes (%2 KiB)").arg(bytes).arg(bytes / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 bytes (%2 MiB)").arg(bytes).arg(bytes / (1024.0 * 1024.0), 0, 'f', 1);
}

// Gives formats, compressions and data types as bare codes, where the text output adds names. The
// casts to qint64 are needed because QJsonValue has no constructor for 32-bit unsigned numbers,
// and they keep the values exact.
QJsonObject toJson(const LightField& lf) {
    QJsonObject root;
    root[QStringLiteral("version")] = QJsonArray{lf.versionMajor, lf.versionMinor};
    const LightFieldParameterization& p = lf.parameterization;
    root[QStringLiteral("type")] = p.type;
    root[QStringLiteral("cameraCount")] = qint64(p.cameraCount);
    QJsonArray levels;
    // Levels carry no number of their own; the position in the array is the level.
    for (const auto& lod : p.lods)
        levels.append(QJsonObject{{QStringLiteral("indexCount"), qint64(lod->indexCount)}});
    root[QStringLiteral("levels")] = levels;
    QJsonArray sets;
    for (const LightFieldImageSet* s : lf.imageSets) {
        // The sizes are returned through the two pointers and are those of a single image. They
        // are not multiplied by the number of images, unlike the total in the text output.
        uint64_t colorBytes = 0, depthBytes = 0;
        s->computeImageSizes(&colorBytes, &depthBytes);
        sets.append(QJsonObject{
            {QStringLiteral("format"), qint64(s->format)},
            {QStringLiteral("width"), qint64(s->width)},
            {QStringLiteral("height"), qint64(s->height)},
            {QStringLiteral("compression"), qint64(s->compression)},
            {QStringLiteral("dataType"), qint64(s->dataType)},
            {QStringLiteral("depthWidth"), qint64(s->depthWidth)},
            {QStringLiteral("depthHeight"), qint64(s->depthHeight)},
            {QStringLiteral("depthCompression"), qint64(s->depthCompression)},
            {QStringLiteral("depthDataType"), qint64(s->depthDataType)},
            {QStringLiteral("colorBytes"), qint64(colorBytes)},
            {QStringLiteral("depthBytes"), qint64(depthBytes)},
        });
    }
    root[QStringLiteral("imageSets")] = sets;
    QJsonArray background;
    // Widening a float shows its rounding: a component stored as 0.1 appears as about 0.100000001
    // in the JSON.
    for (float c : lf.backgroundColor)
        background.append(double(c));
    root[QStringLiteral("backgroundColor")] = background;
    return root;
}

// Prints the same light field for people, and needs the path as well, for the heading and the size
// on disk.
void printText(const LightField& lf, const QString& path) {
    const LightFieldParameterization& p = lf.parameterization;
    std::printf("%s\n", qPrintable(path));
    // Asked of the file system, not added up from the parts, so it covers all that the file
    // contains.
    std::printf("  file size:    %s\n", qPrintable(bytesText(uint64_t(QFileInfo(path).size()))));
    std::printf("  version:      %u.%u\n", lf.versionMajor, lf.versionMinor);
    std::printf("  type:         %u%s\n", p.type,
                p.type == 1 ? " (sphere-hemisphere)" : " (no renderer)");
    std::printf("  cameras:      %u\n", p.cameraCount);
    std::printf("  levels:       %u\n", p.lodCount);
    // Goes by the list of levels actually held, while the line above prints the count stored in
    // the parameterization.
    for (size_t l = 0; l < p.lods.size(); ++l) {
        const LightFieldLOD& lod = *p.lods[l];
        // Three indices make a triangle: 3840 indices are 1280 triangles. With 3841 the division
        // still gives 1280, and the note tells of the index left over.
        std::printf("    level %zu:    %u indices, %u triangles%s\n", l, lod.indexCount,
                    lod.indexCount / 3, lod.indexCount % 3 ? " (+ an incomplete triple)" : "");
    }
    std::printf("  image sets:   %lld\n", static_cast<long long>(lf.imageSets.size()));
    for (qsizetype i = 0; i < lf.imageSets.size(); ++i) {
        const LightFieldImageSet& s = *lf.imageSets[i];
        uint64_t colorBytes = 0, depthBytes = 0;
        s.computeImageSizes(&colorBytes, &depthBytes);
        std::printf(
            "    set %lld:      format %u (%s), %u x %u, compression %u (%s), data type %u (%s)\n",
            static_cast<long long>(i), s.format, formatName(s.format), s.width, s.height,
            s.compression, compressionName(s.compression), s.dataType, dataTypeName(s.dataType));
        // The depth fields are shown only for a set that has a depth plane.
        if (s.hasDepthPlane())
            std::printf(
                "                depth plane %u x %u, compression %u (%s), data type %u (%s)\n",
                s.depthWidth, s.depthHeight, s.depthCompression,
                compressionName(s.depthCompression), s.depthDataType,
                dataTypeName(s.depthDataType));
        // This line of output is put together by up to three calls, and only the last one ends it.
        // A new piece belongs between them, without a line break.
        std::printf("                %s per colour image", qPrintable(bytesText(colorBytes)));
        if (s.hasDepthPlane())
            std::printf(", %s per depth plane", qPrintable(bytesText(depthBytes)));
        // Colour and depth together, times the images of the set. With 98304 and 32768 bytes per
        // image, 42 images take 5505024 bytes, shown with "(5376.0 KiB)" as that is under 10 MiB.
        std::printf("; %s for the set\n",
                    qPrintable(bytesText((colorBytes + depthBytes) * uint64_t(s.imageCount))));
    }
    std::printf("  background:   %g %g %g %g\n", lf.backgroundColor[0], lf.backgroundColor[1],
                lf.backgroundColor[2], lf.backgroundColor[3]);
}

// Loads the file once and hands it to one of two printers, toJson or printText, which only read
// it.
int runInfo(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print one JSON object instead of text."));
    parser.addOption(json);
    parseCommandLine(parser, arguments, QStringLiteral("Shows what a light field file holds."),
                     {QStringLiteral("FILE")}, 1);
    const QString path = parser.positionalArguments().at(0);
    const auto lightField = readLightFieldFile(path, true);
    // Indented JSON already ends with a line break, so the format adds none. The byte array is a
    // temporary that lives until printf returns, which keeps the pointer from constData valid for
    // the call.
    if (parser.isSet(json))
        std::printf("%s",
                    QJsonDocument(toJson(*lightField)).toJson(QJsonDocument::Indented).constData());
    else
        printText(*lightField, path);
    return 0;
}

} // namespace

LFKIT_COMMAND("info", "what a light field file holds", runInfo);
