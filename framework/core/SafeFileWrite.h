#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Writing a file completely or not at all. `write` fills a temporary file beside
// `path`; that replaces `path` only after every write and the final flush have
// succeeded. On any failure (cannot open, a write fails, `write` throws, the
// disk is full) the temporary file is removed, an existing file at `path` is
// left as it was, and a QException with the reason (not the path) is thrown.
void writeFileSafely(const QString& path, const std::function<void(QIODevice&)>& write);
void writeFileSafely(const QString& path, const QByteArray& bytes);
