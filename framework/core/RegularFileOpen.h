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
    QString text; // "no such file", "a folder, not a file", "not a regular file", the system's
};
std::optional<FileRefusal> openRegularFile(QFile& file, const QString& path);
