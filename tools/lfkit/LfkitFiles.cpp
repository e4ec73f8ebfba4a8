/*
 * Carries out the file and command line work the commands share, and reports failures by throwing
 * LfkitFailure through lfkitFail, so callers get a usable result or no return. Reading checks the
 * path and the file's structure before a LightField is built from it. Light fields are written
 * through writeOutputFile, pictures through savePicture. parseCommandLine has to run before the
 * option readers, since they take their values from the parser it fills. It also sets the usage
 * line, the one piece of state kept here between calls.
 */
#include "LfkitFiles.h"

#include "ExceptionMessage.h"
#include "LfkitCommand.h"
#include "LightFieldFileCheck.h"
#include "NumberText.h"
#include "PictureFile.h"
#include "RegularFileOpen.h"
#include "SafeFileWrite.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unistd.h>

// The checks run from cheap to costly, so a wrong path or a damaged file is named before memory is
// taken for the light field. The caller owns the result, which is never null because each failure
// throws.
std::unique_ptr<LightField> readLightFieldFile(const QString& path, bool progress,
                                               LightField::ReadOptions options) {
    const QFileInfo info(path);
    if (!info.exists()) lfkitFail(path, QStringLiteral("no such file"));
    if (info.isDir()) lfkitFail(path, QStringLiteral("a folder, not a light field file"));
    QFile file;
    // The text for something that is not a regular file already reads as a whole reason; other
    // refusals carry just a cause and get "cannot open: " in front.
    if (const auto refused = openRegularFile(file, path))
        lfkitFail(path, refused->kind == FileRefusal::Kind::NotRegular
                            ? refused->text
                            : QStringLiteral("cannot open: ") + refused->text);
    // A file that is not a light field, or is cut short, fails with its cause
    // before the reader starts (and before it warns about a version it cannot know).
    if (const std::optional<QString> problem = lightFieldFileProblem(path))
        lfkitFail(path, *problem);
    TerminalProgress bar(QStringLiteral("reading %1").arg(info.fileName()), progress);
    // The caller's callback is copied before options.progress is overwritten, and the new one
    // calls it after moving the bar, so both see the same counts. The lambda holds the bar by
    // reference, so it must not be called after this function ends.
    if (bar.active()) {
        LightFieldStream::Progress previous = options.progress;
        options.progress = [&bar, previous](int64_t done, int64_t total) {
            bar.update(done, total);
            if (previous) previous(done, total);
        };
    }
    try {
        auto lightField = std::make_unique<LightField>(file, options);
        bar.finish();
        // Bytes left over give a warning and the light field is still returned: with a size of
        // 1000 and a reading position of 990, the message reports 10 bytes.
        if (!file.atEnd())
            std::fprintf(stderr,
                         "lfkit: %s: warning: %lld bytes after the end of the light field\n",
                         qPrintable(path), static_cast<long long>(file.size() - file.pos()));
        return lightField;
    } catch (const std::bad_alloc&) {
        // The bar is finished before the failure is thrown on each path. bad_alloc has its own
        // handler ahead of the catch-all, which would otherwise take it and lose the message about
        // memory.
        bar.finish();
        lfkitFail(path, notEnoughMemoryToLoad(path));
    } catch (...) {
        bar.finish();
        lfkitFail(path, currentExceptionMessage());
    }
}

void writeLightFieldFile(const LightField& lightField, const QString& path) {
    writeOutputFile(path, [&](QIODevice& file) { lightField.write(file); });
}

void writeOutputFile(const QString& path, const std::function<void(QIODevice&)>& write) {
    // failureMessage turns an exception from the writer into text, and the throw that names the
    // file happens outside it, so an LfkitFailure raised here is not caught again.
    if (const auto failure = failureMessage([&] { writeFileSafely(path, write); }))
        lfkitFail(path, *failure);
}

void writePictureFile(const QImage& image, const QString& path) {
    if (const auto failure = failureMessage([&] { savePicture(image, path); }))
        lfkitFail(path, *failure);
}

void refuseOutputsOverInputs(const QStringList& outputs, const QStringList& inputs) {
    for (const QString& output : outputs) {
        const QString resolved = QFileInfo(output).canonicalFilePath();
        // Without this skip, a missing output and a missing input would both resolve to an empty
        // path and be taken for the same file.
        if (resolved.isEmpty()) continue; // not there yet, so no input either
        for (const QString& input : inputs)
            if (QFileInfo(input).canonicalFilePath() == resolved)
                lfkitFail(input,
                          QStringLiteral("is an input; writing %1 would replace it").arg(output));
    }
}

void parseCommandLine(QCommandLineParser& parser, const QStringList& arguments,
                      const QString& description, const QList<LfkitPositional>& positional,
                      int minimum, int maximum) {
    // -2 means as many as are listed, while -1 stays negative and switches off the upper check
    // further down.
    if (maximum == -2) maximum = int(positional.size());
    parser.setApplicationDescription(description);
    // Qt's own help option would add --help-all with the toolkit's options.
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help.")));
    for (const LfkitPositional& p : positional)
        parser.addPositionalArgument(p.name, p.description, p.syntax);
    // Taken before parsing, so the usage line is already set when a failure below is reported.
    lfkitUsageLine() = parser.helpText().section(QLatin1Char('\n'), 0, 0);
    const QString program = QCoreApplication::arguments().value(0);
    // Seven is the length of "Usage: ", so the replacement starts at the program's path: "Usage:
    // /usr/bin/lfkit [options]" becomes "Usage: lfkit make [options]" when the first argument is
    // "lfkit make".
    if (!program.isEmpty() && lfkitUsageLine().startsWith(QStringLiteral("Usage: ") + program))
        lfkitUsageLine().replace(7, program.size(), arguments.value(0));
    // parse() returns false on an error, whereas process() would print its own message and exit,
    // bypassing the common failure report.
    if (!parser.parse(arguments))
        lfkitFail(QString(), parser.errorText() + QStringLiteral(" (see --help)"));
    // Handled before the positional arguments are counted, so --help works on a command whose
    // required file is not given.
    if (parser.isSet(QStringLiteral("help"))) {
        // The parser names the program by its path; the usage line should show
        // the command as it is typed ("lfkit info").
        QString help = parser.helpText();
        if (!program.isEmpty() && help.startsWith(QStringLiteral("Usage: ") + program))
            help.replace(7, program.size(), arguments.value(0));
        std::fputs(qPrintable(help), stdout);
        std::exit(0);
    }
    const QStringList given = parser.positionalArguments();
    if (given.size() < minimum) {
        QStringList missing;
        // With one argument given and three required, this names positions 1 and 2. If more are
        // required than listed, the last name repeats; the fallback is evaluated each time, so the
        // list must not be empty here.
        for (int i = int(given.size()); i < minimum; ++i)
            missing << positional.value(i, positional.last()).name;
        lfkitFail(QString(), QStringLiteral("missing %1 (see --help)").arg(missing.join(' ')));
    }
    // Positions count from 0, so the entry at maximum is the first one too many: with a maximum of
    // 1 and three arguments, the second is named.
    if (maximum >= 0 && given.size() > maximum)
        lfkitFail(QString(),
                  QStringLiteral("unexpected argument '%1' (see --help)").arg(given.at(maximum)));
}

QString& lfkitUsageLine() {
    // One string for the whole process, returned by reference so that parseCommandLine can fill it
    // in place.
    static QString line;
    return line;
}

qint64 indexOption(const QCommandLineParser& parser, const QString& name, const QString& file) {
    bool ok = false;
    const QString text = parser.value(name);
    // Empty text and values beyond 64 bits also clear ok. A negative number passes here and is
    // left for indexInRange to refuse.
    const qint64 value = text.toLongLong(&ok);
    if (!ok) lfkitFail(file, QStringLiteral("--%1 %2 is not a number").arg(name, text));
    return value;
}

QString indexRangeText(qint64 count, const QString& singular, const QString& plural) {
    if (count <= 0) return QStringLiteral("no ") + plural;
    if (count == 1) return QStringLiteral("only %1 0").arg(singular);
    return QStringLiteral("%1 0 to %2").arg(plural).arg(count - 1);
}

uint32_t indexInRange(qint64 index, qint64 count, const QString& name, const QString& file,
                      const QString& singular, const QString& plural) {
    // Checked while the index is still signed; after the cast, -1 would become 4294967295. With a
    // count of 0 no index passes.
    if (index < 0 || index >= count)
        lfkitFail(file, QStringLiteral("--%1 %2: the file has %3")
                            .arg(name)
                            .arg(index)
                            .arg(indexRangeText(count, singular, plural)));
    return uint32_t(index);
}

int integerOption(const QCommandLineParser& parser, const QString& name, int low, int high) {
    const QString text = parser.value(name);
    const std::optional<int> value = NumberText::whole(text, low, high);
    if (!value)
        lfkitFail(QStringLiteral("--") + name, QStringLiteral("expects a whole number %1, not '%2'")
                                                   .arg(NumberText::range(low, high), text));
    return *value;
}

double numberOption(const QCommandLineParser& parser, const QString& name, const QString& what,
                    double low, double high) {
    const QString text = parser.value(name);
    const std::optional<double> value = NumberText::finite(text, low, high);
    if (!value) {
        // The range is worth printing when at least one limit is tighter than the default.
        const bool bounded =
            low > -std::numeric_limits<double>::max() || high < std::numeric_limits<double>::max();
        lfkitFail(QStringLiteral("--") + name,
                  QStringLiteral("expects %1, not '%2'")
                      .arg(bounded ? what + ' ' + NumberText::range(low, high) : what, text));
    }
    return *value;
}
