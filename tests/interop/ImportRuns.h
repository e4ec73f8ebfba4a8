#pragma once

// lfkit run as a user runs it, and the light fields it writes read back, for
// the import tests.

#include "LightField.h"
#include "OffscreenRun.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace fixtures {

// Its stderr without Qt's note about a missing XDG_RUNTIME_DIR, which the
// test machine's environment adds.
inline ProgramRun runLfkit(const QStringList& arguments, int timeoutMs = 240000) {
    ProgramRun run = runOffscreen(QStringLiteral(LFKIT_PATH), arguments, timeoutMs);
    QStringList lines = run.err.split(QLatin1Char('\n'));
    lines.removeIf([](const QString& l) { return l.startsWith(QLatin1String("QStandardPaths:")); });
    run.err = lines.join(QLatin1Char('\n'));
    return run;
}

inline std::unique_ptr<LightField> readLightField(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    return std::make_unique<LightField>(file);
}

} // namespace fixtures
