#include "SafeFileWrite.h"

#include "ExceptionMessage.h"
#include "QException.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <sys/stat.h>

namespace {

void writeThroughSaveFile(const QString& path, const std::function<void(QIODevice&)>& write) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw QException(QStringLiteral("cannot open for writing: ") + file.errorString());
    // A failed write into the file leaves its error set, whatever `write` made of it.
    auto fail = [&file](QString reason) {
        if (file.error() != QFileDevice::NoError) {
            reason = QStringLiteral("Write error! not all of the file could be written (is the "
                                    "disk full?); nothing was replaced");
            if (file.errorString() != QStringLiteral("Unknown error"))
                reason += QStringLiteral(": ") + file.errorString();
        }
        file.cancelWriting();
        throw QException(reason);
    };
    if (const auto failure = failureMessage([&] { write(file); })) fail(*failure);
    // The last buffered bytes reach the disk only here; commit() alone would not
    // notice that they did not.
    if (file.error() != QFileDevice::NoError || !file.flush()) fail(QString());
    if (!file.commit()) fail(QStringLiteral("Write error! ") + file.errorString());
}

} // namespace

void writeFileSafely(const QString& path, const std::function<void(QIODevice&)>& write) {
    const QFileInfo info(path);
    if (!info.isSymLink()) {
        writeThroughSaveFile(path, write);
        return;
    }
    // QSaveFile would replace the link's target. The file is made complete
    // under a hidden name beside the link instead, then renamed over the link.
    const QString temporary = info.absoluteDir().filePath(
        QStringLiteral(".%1.%2.partial")
            .arg(info.fileName(), QString::number(QCoreApplication::applicationPid())));
    writeThroughSaveFile(temporary, write);
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        throw QException(QStringLiteral("cannot put the file in place of the link"));
    }
}

void writeFileSafely(const QString& path, const QByteArray& bytes) {
    writeFileSafely(path, [&bytes](QIODevice& device) {
        if (device.write(bytes) != bytes.size()) throw QException(QStringLiteral("Write error!"));
    });
}

void refuseOutputOverInputs(const QString& output, const std::vector<InputFile>& inputs) {
    struct stat out {};
    if (output.isEmpty() || ::stat(QFile::encodeName(output).constData(), &out) != 0) return;
    for (const InputFile& input : inputs) {
        struct stat in {};
        if (input.path.isEmpty() || ::stat(QFile::encodeName(input.path).constData(), &in) != 0)
            continue;
        if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            throw QException(QStringLiteral("it is %1 %2; writing it would destroy that")
                                 .arg(input.role, input.path));
    }
}
