#pragma once

#include <QFile>
#include <QString>

#include <optional>

// Opens `path` for reading only when it is a regular file. A FIFO, a device or
// a socket would block the open or the reads, and reports no size, so every
// check of what a file claims against what it holds would pass. The path is
// checked before opening, opened without blocking and checked again on the open
// handle (it may have been replaced in between). Returns why it was refused,
// or nothing with `file` open.
struct FileRefusal {
    enum class Kind { Missing, Folder, NotRegular, System };
    Kind kind;
    QString text; // "no such file", "a folder, not a file", "not a regular file but a FIFO", the
                  // system's
};
std::optional<FileRefusal> openRegularFile(QFile& file, const QString& path);
// The same check without opening: why `path` is no regular file ("not a
// regular file but a FIFO"), or nothing when it is one.
std::optional<FileRefusal> regularFileProblem(const QString& path);

// The whole of a small regular file (a camera, a pose, a path), opened as above
// and read only up to `maxBytes`; throws QException with the reason ("cannot read
// it: …", or "N bytes is too large for `what`").
QByteArray readSmallRegularFile(const QString& path, qint64 maxBytes, const QString& what);
