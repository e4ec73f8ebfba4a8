#pragma once

// Shared by the lfkit commands: reading and writing light field files with
// failures reported as "FILE: reason", a progress bar on a terminal, and the
// command line boilerplate.

#include "LightField.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// A one-line progress bar on stderr, drawn only when stderr is a terminal.
// Cleared when finished or destroyed, so messages after it start on a clean line.
class TerminalProgress {
public:
    explicit TerminalProgress(QString label, bool enabled = true);
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void update(int64_t done, int64_t total);
    void finish();
    bool active() const { return m_active; }

private:
    QString m_label;
    bool m_active;
    bool m_drawn = false;
    int m_lastPercent = -1;
};

// Reads a whole light field file. Every failure (missing file, unreadable,
// short, bad codes, out of memory) becomes lfkitFail(path, reason).
std::unique_ptr<LightField> readLightFieldFile(const QString& path, bool progress,
                                               LightField::ReadOptions options = {});
// Writes a light field to `path` through a temporary file that replaces it only
// when all is written; failures become lfkitFail(path, reason).
void writeLightFieldFile(const LightField& lightField, const QString& path);

// Parses `arguments` (QCommandLineParser's help option added here): --help
// prints the help and exits 0; an unknown option or a wrong number of
// positional arguments fails with the parser's text. `positional` lists the
// positional names as shown in the help, `minimum` of them required.
void parseCommandLine(QCommandLineParser& parser, const QStringList& arguments,
                      const QString& description, const QStringList& positional, int minimum);

// An option's value as a non-negative integer; "--NAME VALUE is not a number"
// (naming `file`) otherwise.
uint32_t unsignedOption(const QCommandLineParser& parser, const QString& name, const QString& file);
