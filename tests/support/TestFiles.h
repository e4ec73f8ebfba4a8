#pragma once

// Files a test lays out: given bytes, and FIFOs (which no one writes to, so
// that opening one for reading would block).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fixtures {

// Writes `bytes` at `path` (replacing it) and returns the path.
inline QString writeTestFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

// Makes a FIFO at `path` and returns the path.
inline QString makeFifo(const QString& path) {
    EXPECT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
    return path;
}

} // namespace fixtures
