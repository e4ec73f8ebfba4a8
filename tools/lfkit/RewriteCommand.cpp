// lfkit rewrite IN OUT: reads a light field and writes it back with the writer.
#include "LfkitCommand.h"
#include "LfkitFiles.h"

#include <cstdio>

namespace {

int runRewrite(const QStringList& arguments) {
    QCommandLineParser parser;
    parseCommandLine(
        parser, arguments,
        QStringLiteral("Reads a light field file and writes it again as version 1.0. A version "
                       "1.0 file comes out byte for byte the same. OUT may be IN: it is "
                       "replaced only once everything is written."),
        {QStringLiteral("IN"), QStringLiteral("OUT")}, 2);
    // Both positions exist because parseCommandLine was asked for two arguments.
    const QString in = parser.positionalArguments().at(0);
    const QString out = parser.positionalArguments().at(1);
    // The input is read before the output is written, which lets both names stand for one file.
    const auto lightField = readLightFieldFile(in, true);
    // Another version is not an error: the note goes to the error stream, and the command still
    // writes the file and returns 0.
    if (lightField->versionMajor != 1 || lightField->versionMinor != 0)
        std::fprintf(stderr, "lfkit rewrite: %s: version %u.%u is written as 1.0\n", qPrintable(in),
                     lightField->versionMajor, lightField->versionMinor);
    writeLightFieldFile(*lightField, out);
    return 0;
}

} // namespace

LFKIT_COMMAND("rewrite", "read a light field and write it back", runRewrite);
