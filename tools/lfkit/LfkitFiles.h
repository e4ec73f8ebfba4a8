#pragma once

// Shared by the lfkit commands: reading and writing light field files with
// failures reported as "FILE: reason", a progress bar on a terminal, and the
// command line boilerplate.

#include "LightField.h"
#include "TerminalProgress.h"

#include <QCommandLineParser>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

// Reads a whole light field file. Every failure (missing file, unreadable,
// short, bad codes, out of memory) becomes lfkitFail(path, reason).
std::unique_ptr<LightField> readLightFieldFile(const QString& path, bool progress,
                                               LightField::ReadOptions options = {});
// Writes a light field to `path` through a temporary file that replaces it only
// when all is written; failures become lfkitFail(path, reason).
void writeLightFieldFile(const LightField& lightField, const QString& path);
// Writes any output file completely or not at all (writeFileSafely): a failure
// leaves an existing file as it was and becomes lfkitFail(path, reason).
void writeOutputFile(const QString& path, const std::function<void(QIODevice&)>& write);
// The same for a picture of the type its suffix names.
void writePictureFile(const QImage& image, const QString& path);
// Fails naming the input when one of `outputs` is the same file as one of
// `inputs` (compared as resolved paths, so "./a.obj" and links to it count):
// writing it would destroy the input.
void refuseOutputsOverInputs(const QStringList& outputs, const QStringList& inputs);

// A positional argument as the help shows it; `syntax` replaces the name in
// the usage line ("MODEL..." for a list).
struct LfkitPositional {
    LfkitPositional(QString name, QString description = QString(), QString syntax = QString())
        : name(std::move(name)), description(std::move(description)), syntax(std::move(syntax)) {}
    QString name, description, syntax;
};

// Parses `arguments` (QCommandLineParser's help option added here): --help
// prints the help and exits 0; an unknown option or a wrong number of
// positional arguments fails with the parser's text. `positional` lists the
// positional arguments, `minimum` of them required; more than `maximum`
// (default: as many as listed, -1: any number) fail.
void parseCommandLine(QCommandLineParser& parser, const QStringList& arguments,
                      const QString& description, const QList<LfkitPositional>& positional,
                      int minimum, int maximum = -2);

// The usage line of the command whose arguments parseCommandLine() read last
// ("Usage: lfkit info [options] FILE"); empty before.
QString& lfkitUsageLine();

// An option's value as a whole number in [low, high]; otherwise fails naming
// the option: "--NAME: expects a whole number from LOW to HIGH, not 'VALUE'".
int integerOption(const QCommandLineParser& parser, const QString& name, int low, int high);
// An index option (--set, --camera) as a whole number of either sign, to be
// checked against the file with indexInRange(); "--NAME VALUE is not a number" otherwise.
qint64 indexOption(const QCommandLineParser& parser, const QString& name, const QString& file);
// `index` as an index into the file's `count` things, or fails naming `file`
// and what the file has: "--set 3: the file has only image set 0",
// "--camera -1: the file has cameras 0 to 641".
uint32_t indexInRange(qint64 index, qint64 count, const QString& name, const QString& file,
                      const QString& singular, const QString& plural);
// What a file has of something counted: "no cameras", "only camera 0", "cameras 0 to 641".
QString indexRangeText(qint64 count, const QString& singular, const QString& plural);
// An option's value as a finite number in [low, high]; otherwise fails naming
// the option: "--NAME: expects WHAT from LOW to HIGH, not 'VALUE'" (NaN and
// infinities too; the range is left out of the message when none is given).
double numberOption(const QCommandLineParser& parser, const QString& name, const QString& what,
                    double low = -std::numeric_limits<double>::max(),
                    double high = std::numeric_limits<double>::max());
