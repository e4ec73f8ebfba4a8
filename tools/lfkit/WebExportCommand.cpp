/*
 * Turns the arguments of a web export into WebExport::Settings and drives the writing of the
 * folder. Option values, the viewer's files and the output path are checked first, so a mistake
 * there is reported before the whole light field is read. The output goes through an ExportFolder,
 * which is committed as the last step. Messages from failed steps end in lfkitFail, and the code
 * after each check counts on that call not returning.
 */
#include "WebExportCommand.h"

#include "LfkitCommand.h"
#include "LfkitFiles.h"

#include "ExceptionMessage.h"
#include "ExportFolder.h"
#include "WebExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace {

// Where the page's files are: $ORBICON_WEB_DIR, else the installed copy beside
// the program (bin/../share/orbicon/web), else the source tree's web/ (a build
// tree's lfkit).
QString viewerFolder() {
    // A folder given in the environment is returned without a look inside; the viewerFiles call in
    // runWebExport is left to report a bad one.
    const QString given = qEnvironmentVariable("ORBICON_WEB_DIR");
    if (!given.isEmpty()) return given;
    const QString installed = QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral(ORBICON_WEB_FROM_BINARY));
    // The presence of index.html decides whether the installed copy is used. A program run from a
    // build tree has none there and falls through to the source folder.
    if (QFileInfo::exists(installed + QStringLiteral("/index.html")))
        return QDir::cleanPath(installed);
    return QStringLiteral(ORBICON_WEB_SOURCE_DIR);
}

QString sizeText(uint64_t bytes) {
    // Dividing by 1024.0 keeps the fraction: 1536 bytes give "1.5 KiB", and 100 bytes give "0.1
    // KiB".
    if (bytes < 1024 * 1024) return QStringLiteral("%1 KiB").arg(bytes / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MiB").arg(bytes / (1024.0 * 1024.0), 0, 'f', 1);
}

} // namespace

// Looks at the raw arguments because the web format has its own set of options, so no parser can
// be set up before the format is known. The first --format that has a value settles the answer,
// even if a later one differs. A --format at the very end without a value is passed over and leads
// to false.
bool asksForWebFormat(const QStringList& arguments) {
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--format") && i + 1 < arguments.size())
            return arguments[i + 1].toLower() == QLatin1String("web");
        // The 9 is the length of "--format=", so mid(9) is the value after the equals sign.
        if (arguments[i].startsWith(QLatin1String("--format=")))
            return arguments[i].mid(9).toLower() == QLatin1String("web");
    }
    return false;
}

int runWebExport(const QStringList& arguments) {
    QCommandLineParser parser;
    // The value is not read in this function. The option is declared because it is still among the
    // arguments and the parser has to know it.
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("web."),
                                    QStringLiteral("F"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Folder to write (new, or empty)."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption set(QStringLiteral("set"),
                                 QStringLiteral("Image set the page shows (default 0)."),
                                 QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption size(
        QStringLiteral("size"),
        QStringLiteral("Downsample the images to at most N pixels a side (colour averaged, "
                       "depth the nearest of each new texel)."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption color(
        QStringLiteral("color"),
        QStringLiteral("Colour as stored (keep) or as DXT1 blocks, half a byte a pixel (dxt1). "
                       "The file format has no JPEG or WebP code."),
        QStringLiteral("keep|dxt1"), QStringLiteral("keep"));
    const QCommandLineOption depthBits(QStringLiteral("depth-bits"),
                                       QStringLiteral("Depth as bytes (8) or as stored (keep)."),
                                       QStringLiteral("8|keep"), QStringLiteral("keep"));
    parser.addOptions({format, output, set, size, color, depthBits});
    parseCommandLine(
        parser, arguments,
        QStringLiteral(
            "Writes a folder that any web server can host: the WebGL2 viewer page (index.html, "
            "js/, style.css) and the light field it opens (lightfield.lfs). Unchanged, the "
            "light field is the input file; --size, --color, --depth-bits and --set write one "
            "image set anew, smaller. The folder appears only when complete; its size is "
            "printed. View parameters go in the page's address: "
            "index.html#yaw=30&pitch=15&zoom=2&pan=0,0.3&size=512x512&level=2&ui=0."),
        {LfkitPositional(QStringLiteral("LF.lfs"), QStringLiteral("The light field."))}, 1);
    const QString input = parser.positionalArguments().at(0);
    const QString folderPath = parser.value(output);
    if (folderPath.isEmpty()) lfkitFail(input, QStringLiteral("missing -o DIR"));
    WebExport::Settings settings;
    settings.inputPath = input;
    // Neither range goes below zero, so the casts to uint32_t change no value.
    settings.set = uint32_t(integerOption(parser, QStringLiteral("set"), 0, 1 << 30));
    settings.size = uint32_t(integerOption(parser, QStringLiteral("size"), 0, 16384));
    // Lower-casing lets DXT1 through as well. Once the check has passed, the text is one of two
    // words, so a single flag can carry the choice; the depth option below works the same way.
    const QString colorText = parser.value(color).toLower();
    if (colorText != QLatin1String("keep") && colorText != QLatin1String("dxt1"))
        lfkitFail(QStringLiteral("--color"),
                  QStringLiteral("must be keep or dxt1, not '%1'").arg(colorText));
    settings.dxt1 = colorText == QLatin1String("dxt1");
    const QString depthText = parser.value(depthBits).toLower();
    if (depthText != QLatin1String("8") && depthText != QLatin1String("keep"))
        lfkitFail(QStringLiteral("--depth-bits"),
                  QStringLiteral("must be 8 or keep, not '%1'").arg(depthText));
    settings.byteDepth = depthText == QLatin1String("8");

    const QString viewer = viewerFolder();
    // Called only for its failure; the result is dropped. A missing viewer thus shows up before
    // the output folder is set up, and WebExport::write later gets the same path.
    if (const auto failure = failureMessage([&] { WebExport::viewerFiles(viewer); }))
        lfkitFail(QString(), *failure + QStringLiteral(" (set ORBICON_WEB_DIR to the web folder)"));
    // Has to come before the ExportFolder is made, so that a refused path is never handed to it.
    refuseOutputsOverInputs({folderPath}, {input});
    // A pointer, because the object is constructed inside one lambda and then filled and committed
    // inside another.
    std::unique_ptr<ExportFolder> folder;
    if (const auto failure =
            failureMessage([&] { folder = std::make_unique<ExportFolder>(folderPath); }))
        lfkitFail(folderPath, *failure);
    const auto lightField = readLightFieldFile(input, true);
    std::unique_ptr<TerminalProgress> bar;
    // A light field that is passed on unchanged gets no progress bar. The callback captures bar by
    // reference and dereferences it, so it must not be called after bar is reset.
    if (settings.changesImages()) {
        bar = std::make_unique<TerminalProgress>(QStringLiteral("writing lightfield.lfs"));
        settings.progress = [&](int64_t done, int64_t total) { bar->update(done, total); };
    }
    WebExport::Summary summary;
    // The order matters: the bar is finished once writing is done, and commit() comes last, so an
    // exception from write() leaves the folder uncommitted. The summary is read only after all
    // three steps have succeeded.
    if (const auto failure = failureMessage([&] {
            summary = WebExport::write(*lightField, settings, viewer, *folder);
            bar.reset();
            folder->commit();
        }))
        lfkitFail(input, *failure);
    std::printf(
        "%s: %s (light field %s, images %ux%u, depth %ux%u); serve it and open index.html\n",
        qPrintable(QDir::toNativeSeparators(folder->path())),
        qPrintable(sizeText(summary.folderBytes)), qPrintable(sizeText(summary.lightFieldBytes)),
        summary.width, summary.height, summary.depthWidth, summary.depthHeight);
    return 0;
}
