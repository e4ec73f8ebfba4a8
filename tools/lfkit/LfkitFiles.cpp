#include "LfkitFiles.h"

#include "LfkitCommand.h"
#include "QException.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <unistd.h>

TerminalProgress::TerminalProgress(QString label, bool enabled)
    : m_label(std::move(label)), m_active(enabled && isatty(2)) {}

TerminalProgress::~TerminalProgress() {
    finish();
}

void TerminalProgress::update(int64_t done, int64_t total) {
    if (!m_active || total <= 0) return;
    const int percent = int(std::min<int64_t>(100, done * 100 / total));
    if (percent == m_lastPercent) return;
    m_lastPercent = percent;
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r%s [%s%s] %3d%%  %lld/%lld MiB", qPrintable(m_label),
                 QByteArray(filled, '#').constData(), QByteArray(kWidth - filled, ' ').constData(),
                 percent, static_cast<long long>(done >> 20), static_cast<long long>(total >> 20));
    std::fflush(stderr);
    m_drawn = true;
}

void TerminalProgress::finish() {
    if (m_drawn) {
        std::fprintf(stderr, "\r\033[K"); // back to column 0, line cleared
        std::fflush(stderr);
    }
    m_drawn = false;
    m_active = false;
}

std::unique_ptr<LightField> readLightFieldFile(const QString& path, bool progress,
                                               LightField::ReadOptions options) {
    const QFileInfo info(path);
    if (!info.exists()) lfkitFail(path, QStringLiteral("no such file"));
    if (info.isDir()) lfkitFail(path, QStringLiteral("is a directory"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        lfkitFail(path, QStringLiteral("cannot open: ") + file.errorString());
    TerminalProgress bar(QStringLiteral("reading %1").arg(info.fileName()), progress);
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
        if (!file.atEnd())
            std::fprintf(stderr,
                         "lfkit: %s: warning: %lld bytes after the end of the light field\n",
                         qPrintable(path), static_cast<long long>(file.size() - file.pos()));
        return lightField;
    } catch (const QException& e) {
        bar.finish();
        lfkitFail(path, e.message());
    } catch (const char* text) {
        bar.finish();
        lfkitFail(path, QString::fromUtf8(text));
    } catch (const std::bad_alloc&) {
        bar.finish();
        lfkitFail(path, QStringLiteral("out of memory"));
    }
}

void writeLightFieldFile(const LightField& lightField, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        lfkitFail(path, QStringLiteral("cannot open for writing: ") + file.errorString());
    try {
        lightField.write(file);
    } catch (const QException& e) {
        file.cancelWriting();
        lfkitFail(path, e.message());
    } catch (const char* text) {
        file.cancelWriting();
        lfkitFail(path, QString::fromUtf8(text));
    }
    if (!file.commit()) lfkitFail(path, QStringLiteral("Write error! ") + file.errorString());
}

void parseCommandLine(QCommandLineParser& parser, const QStringList& arguments,
                      const QString& description, const QStringList& positional, int minimum) {
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    for (const QString& name : positional)
        parser.addPositionalArgument(name, QString());
    if (!parser.parse(arguments))
        lfkitFail(QString(), parser.errorText() + QStringLiteral(" (see --help)"));
    if (parser.isSet(QStringLiteral("help"))) {
        // The parser names the program by its path; the usage line should show
        // the command as it is typed ("lfkit info").
        QString help = parser.helpText();
        const QString program = QCoreApplication::arguments().value(0);
        if (!program.isEmpty() && help.startsWith(QStringLiteral("Usage: ") + program))
            help.replace(7, program.size(), arguments.value(0));
        std::fputs(qPrintable(help), stdout);
        std::exit(0);
    }
    const qsizetype given = parser.positionalArguments().size();
    if (given < minimum)
        lfkitFail(QString(), QStringLiteral("missing %1 (see --help)")
                                 .arg(positional.mid(int(given), minimum - int(given)).join(' ')));
    if (given > positional.size())
        lfkitFail(QString(), QStringLiteral("unexpected argument '%1' (see --help)")
                                 .arg(parser.positionalArguments().at(positional.size())));
}

uint32_t unsignedOption(const QCommandLineParser& parser, const QString& name,
                        const QString& file) {
    bool ok = false;
    const QString text = parser.value(name);
    const qulonglong value = text.toULongLong(&ok);
    if (!ok || value > UINT32_MAX)
        lfkitFail(
            file,
            QStringLiteral("--%1 %2 is not a number from 0 to %3").arg(name, text).arg(UINT32_MAX));
    return uint32_t(value);
}
