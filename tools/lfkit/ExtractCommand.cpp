// lfkit extract FILE --set S --camera C [--depth] -o OUT.png: one colour image
// or depth plane of a light field as a picture, upright as the camera saw it.
#include "LfkitCommand.h"
#include "LfkitFiles.h"

#include "DecodedImage.h"
#include "ExceptionMessage.h"
#include "ImageCodes.h"
#include "ImageDecoding.h"
#include "QException.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

namespace {

// A format without an entry in the facts counts as not being depth, which is why the pointer is
// tested first. The answer only adds a hint to the error for --depth.
bool colorIsDepth(uint32_t format) {
    const ImageCodes::FormatFacts* facts = ImageCodes::formatFacts(format);
    return facts && facts->colorIsDepth;
}

// Checks everything that the command line alone can decide, then loads the light field, checks the
// indices against it, and finally decodes, flips and writes one picture.
int runExtract(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption setOption(QStringLiteral("set"),
                                       QStringLiteral("Image set index (default 0)."),
                                       QStringLiteral("S"), QStringLiteral("0"));
    const QCommandLineOption cameraOption(QStringLiteral("camera"),
                                          QStringLiteral("Camera index (default 0)."),
                                          QStringLiteral("C"), QStringLiteral("0"));
    const QCommandLineOption depthOption(
        QStringLiteral("depth"), QStringLiteral("Extract the camera's depth plane (as grey)."));
    const QCommandLineOption outputOption(
        QStringList{QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Picture to write; its suffix picks the format."),
        QStringLiteral("OUT.png"));
    parser.addOptions({setOption, cameraOption, depthOption, outputOption});
    parseCommandLine(
        parser, arguments,
        QStringLiteral("Writes one colour image or depth plane of a light field as a picture. "
                       "Compressed images are decoded, float and double values mapped from "
                       "0…1 to 0…255. The picture is upright as the camera saw it: row 0 of the "
                       "stored image (texture coordinate 0) is the bottom row of the picture."),
        {QStringLiteral("FILE")}, 1);
    const QString path = parser.positionalArguments().at(0);
    // Both indices are only parsed here. Their upper limits are in the file, so they stay 64 bits
    // wide until indexInRange has compared them and they become uint32_t.
    const qint64 setIndex = indexOption(parser, QStringLiteral("set"), path);
    const qint64 cameraIndex = indexOption(parser, QStringLiteral("camera"), path);
    const bool depth = parser.isSet(depthOption);
    const QString output = parser.value(outputOption);
    if (output.isEmpty()) lfkitFail(path, QStringLiteral("missing -o OUT.png"));
    // Lower case lets OUT.PNG match the list of Qt's writers. Only the part after the last dot
    // counts, so "view.1.png" is a png, while a name without a dot has an empty suffix and is
    // refused. Testing this before the load means a wrong name costs no waiting.
    const QByteArray suffix = QFileInfo(output).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(suffix))
        lfkitFail(
            output,
            QStringLiteral("cannot write pictures of type '%1'").arg(QString::fromLatin1(suffix)));

    const auto lightField = readLightFieldFile(path, true);
    // The set has to be settled first, because the limit for the camera is the image count of that
    // very set.
    const uint32_t set =
        indexInRange(setIndex, lightField->imageSets.size(), QStringLiteral("set"), path,
                     QStringLiteral("image set"), QStringLiteral("image sets"));
    // A reference into the loaded light field, which must therefore stay alive until the picture
    // is decoded.
    const LightFieldImageSet& imageSet = *lightField->imageSets[qsizetype(set)];
    const uint32_t camera = indexInRange(cameraIndex, imageSet.imageCount, QStringLiteral("camera"),
                                         path, QStringLiteral("camera"), QStringLiteral("cameras"));
    // Some formats keep depth in the colour image itself. For those the message says so, which
    // tells the user that the same command without --depth gives the depth.
    if (depth && !imageSet.hasDepthPlane())
        lfkitFail(path,
                  QStringLiteral("--depth: image set %1 has format %2, which has no depth planes%3")
                      .arg(set)
                      .arg(imageSet.format)
                      .arg(colorIsDepth(imageSet.format)
                               ? QStringLiteral(" (its colour image serves as depth)")
                               : QString()));
    // Declared outside the lambda so that the decoded picture survives it. A decoding failure is
    // reported against the light field, since the output hasn't been touched yet.
    QImage image;
    if (const auto failure = failureMessage([&] {
            image = depth ? ImageDecoding::decodeDepthPlane(imageSet, camera)
                          : ImageDecoding::decodeColorImage(imageSet, camera);
        }))
        lfkitFail(path, *failure);
    // Stored rows go up the camera's image, as OpenGL shows a texture: turned
    // upright here, since a picture's first row is its top.
    writePictureFile(image.mirrored(false, true), output);
    return 0;
}

} // namespace

LFKIT_COMMAND("extract", "one image or depth plane as a picture", runExtract);
