#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class QIODevice;

// Writing a file completely or not at all. `write` fills a temporary file beside
// `path`; that replaces `path` only after every write and the final flush have
// succeeded. On any failure (cannot open, a write fails, `write` throws, the
// disk is full) the temporary file is removed, an existing file at `path` is
// left as it was, and a QException with the reason (not the path) is thrown.
// A symbolic link at `path` is replaced by the file, never written through.
void writeFileSafely(const QString& path, const std::function<void(QIODevice&)>& write);
void writeFileSafely(const QString& path, const QByteArray& bytes);

// A file a program reads, and what it is to the user ("the light field").
struct InputFile {
    QString path;
    QString role;
};

// Throws QException naming the input ("it is the light field /x/demo.lfs; …",
// without the output's name) when `output` is the same file as one of
// `inputs` (the same file on the same device, so symbolic and hard links and
// ".." count): writing it would destroy that input. An output that does not
// exist yet is none of them.
void refuseOutputOverInputs(const QString& output, const std::vector<InputFile>& inputs);
