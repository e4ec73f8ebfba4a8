#pragma once

// A program of the project run to its end in a process of its own, as a user
// runs it, on Qt's offscreen platform (no display needed), its output kept.

#include "FileSizeLimit.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace fixtures {

struct ProgramRun {
    int exitCode; // -1 when it did not finish in time, -2 when it crashed
    QString out, err;
};

// In `workingDir` when given; with `maxFileBytes`, the process may write no file
// longer than that (as on a disk that fills up; see FileSizeLimit.h).
inline ProgramRun runOffscreen(const QString& program, const QStringList& arguments, int timeoutMs,
                               const QString& workingDir = QString(), qint64 maxFileBytes = -1) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    if (!workingDir.isEmpty()) process.setWorkingDirectory(workingDir);
    if (maxFileBytes >= 0) limitFileSize(process, maxFileBytes);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs))
        return {-1, {}, QFileInfo(program).fileName() + QStringLiteral(" did not finish")};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace fixtures
