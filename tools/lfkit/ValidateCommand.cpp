// lfkit validate FILE: reads the whole file and reports what the format leaves
// unchecked; exit 1 when anything is found.
#include "LfkitCommand.h"
#include "LfkitFiles.h"

#include "LightFieldValidation.h"

#include <cstdio>

namespace {

// The return value becomes the exit code through main(). An exception from reading or checking
// passes through to main(), which prints it and returns 1 as well, so exit code 1 covers both an
// unreadable file and one with findings.
int runValidate(const QStringList& arguments) {
    QCommandLineParser parser;
    parseCommandLine(
        parser, arguments,
        QStringLiteral("Reads a light field file and checks what its format does not: camera "
                       "indices in range, complete index triples, triangles wound outwards, "
                       "orthonormal camera rotations, cameras on the unit sphere. Exits 1 when "
                       "anything is found."),
        {QStringLiteral("FILE")}, 1);
    const QString path = parser.positionalArguments().at(0);
    const auto lightField = readLightFieldFile(path, true);
    const std::vector<ValidationFinding> findings = validateLightField(*lightField);
    if (findings.empty()) {
        std::printf("%s: valid\n", qPrintable(path));
        return 0;
    }
    for (const ValidationFinding& f : findings)
        std::printf("%s: %s\n", qPrintable(path), qPrintable(f.message));
    // The findings themselves go to stdout and only this count to stderr, so a redirected report
    // holds nothing but one line per finding. One finding reads "1 problem found", three read "3
    // problems found".
    std::fprintf(stderr, "lfkit validate: %s: %zu problem%s found\n", qPrintable(path),
                 findings.size(), findings.size() == 1 ? "" : "s");
    return 1;
}

} // namespace

LFKIT_COMMAND("validate", "check what the file format leaves unchecked", runValidate);
