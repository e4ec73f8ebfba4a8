#pragma once

#include <QString>
#include <QStringList>

// One sub-command of lfkit. `run` gets the arguments with "lfkit NAME" first, so
// they can go straight to QCommandLineParser::process, and returns the exit code.
struct LfkitCommand {
    const char* name;
    const char* summary;
    int (*run)(const QStringList& arguments);
    // Called before the application object is made, for commands that need
    // OpenGL set up first (QGLApplication::prepareOpenGL); null for the others.
    void (*beforeApplication)() = nullptr;
};

// Adds a command to the table main() dispatches on; returns true so it can
// initialise a static in the command's own file.
bool registerLfkitCommand(const LfkitCommand& command);

// A failure to report as "lfkit NAME: FILE: reason" with exit code 1.
struct LfkitFailure {
    QString file;
    QString reason;
};
[[noreturn]] inline void lfkitFail(const QString& file, const QString& reason) {
    throw LfkitFailure{file, reason};
}

#define LFKIT_COMMAND(NAME, SUMMARY, FUNCTION)                                                     \
    static const bool lfkitRegistered_##FUNCTION = registerLfkitCommand({NAME, SUMMARY, FUNCTION})
#define LFKIT_GL_COMMAND(NAME, SUMMARY, FUNCTION, BEFORE_APPLICATION)                              \
    static const bool lfkitRegistered_##FUNCTION =                                                 \
        registerLfkitCommand({NAME, SUMMARY, FUNCTION, BEFORE_APPLICATION})
