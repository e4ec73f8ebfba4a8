#pragma once

// Light fields that CTest fixtures make with lfkit once per test run (see
// orbicon_light_field in tests/CMakeLists.txt).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <initializer_list>

namespace fixtures {

// A file that fixture `name` made, or an empty string, with a message saying how
// it is made, when it is not there (a test run outside ctest, or a failed fixture).
inline QString madeLightField(const char* name, const char* file) {
    const QString path =
        QDir(QStringLiteral(ORBICON_FIXTURE_DIR)).filePath(QStringLiteral("%1/%2").arg(name, file));
    if (QFileInfo::exists(path)) return path;
    std::fprintf(stderr, "%s is missing: ctest makes it in the test make_%s_%s\n", qPrintable(path),
                 name, file);
    return QString();
}

// Links the files of fixture `name` into `dir`, so that a test finds them beside
// the files it writes; false when one is missing.
inline bool linkMadeLightFields(const char* name, std::initializer_list<const char*> files,
                                const QString& dir) {
    for (const char* file : files) {
        const QString made = madeLightField(name, file);
        if (made.isEmpty() || !QFile::link(made, QDir(dir).filePath(QString::fromUtf8(file))))
            return false;
    }
    return true;
}

} // namespace fixtures
