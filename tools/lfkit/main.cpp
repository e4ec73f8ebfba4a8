// lfkit: makes, inspects, validates, extracts and compares light fields.
#include "ExceptionMessage.h"
#include "LfkitCommand.h"
#include "LfkitFiles.h"
#include "PrivateRuntimeFolder.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {
std::vector<LfkitCommand>& commands() {
    static std::vector<LfkitCommand> table;
    return table;
}

void printUsage(FILE* out) {
    std::fprintf(out, "Usage: lfkit COMMAND [options]\n\nCommands:\n");
    std::vector<LfkitCommand> sorted = commands();
    std::sort(sorted.begin(), sorted.end(), [](const LfkitCommand& a, const LfkitCommand& b) {
        return qstrcmp(a.name, b.name) < 0;
    });
    for (const LfkitCommand& c : sorted)
        std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
    std::fprintf(out, "\nRun 'lfkit COMMAND --help' for a command's options, 'lfkit --version' "
                      "for the version.\n");
}
} // namespace

bool registerLfkitCommand(const LfkitCommand& command) {
    commands().push_back(command);
    return true;
}

int main(int argc, char** argv) {
    // A command that draws with OpenGL sets it up before the application is made.
    for (const LfkitCommand& c : commands())
        if (argc > 1 && qstrcmp(argv[1], c.name) == 0 && c.beforeApplication) c.beforeApplication();
    // QImage's text and font handling needs a GUI application; no window is made,
    // so the offscreen platform serves when there is no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only the GUI application's start-up asks for a runtime folder (its sandbox
    // check); lfkit itself needs none, so a private one serves that and goes.
    auto runtimeFolder = std::make_unique<PrivateRuntimeFolder>();
    QGuiApplication app(argc, argv);
    runtimeFolder.reset();
    QCoreApplication::setApplicationName(QStringLiteral("lfkit"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORBICON_VERSION));
    QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 2 &&
        (arguments[1] == QLatin1String("--version") || arguments[1] == QLatin1String("-v"))) {
        std::printf("lfkit %s\n", ORBICON_VERSION);
        return 0;
    }
    if (arguments.size() < 2 || arguments[1] == QLatin1String("--help") ||
        arguments[1] == QLatin1String("-h")) {
        printUsage(arguments.size() < 2 ? stderr : stdout);
        return arguments.size() < 2 ? 1 : 0;
    }
    const QString name = arguments[1];
    const auto command =
        std::find_if(commands().begin(), commands().end(),
                     [&](const LfkitCommand& c) { return name == QLatin1String(c.name); });
    if (command == commands().end()) {
        std::fprintf(stderr, "lfkit: unknown command '%s'\n", qPrintable(name));
        printUsage(stderr);
        return 1;
    }
    arguments.removeAt(1);
    arguments[0] = QStringLiteral("lfkit ") + name;
    const QByteArray prefix = QStringLiteral("lfkit %1: ").arg(name).toLocal8Bit();
    try {
        return command->run(arguments);
    } catch (const LfkitFailure& f) {
        std::fprintf(stderr, "%s%s%s%s\n", prefix.constData(), qPrintable(f.file),
                     f.file.isEmpty() ? "" : ": ", qPrintable(f.reason));
    } catch (...) {
        std::fprintf(stderr, "%s%s\n", prefix.constData(), qPrintable(currentExceptionMessage()));
    }
    // A command given nothing at all was probably run to see how it is used.
    if (arguments.size() == 1 && !lfkitUsageLine().isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(lfkitUsageLine()));
    return 1;
}
