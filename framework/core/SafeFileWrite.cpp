#include "SafeFileWrite.h"

#include "ExceptionMessage.h"
#include "QException.h"

#include <QSaveFile>

void writeFileSafely(const QString& path, const std::function<void(QIODevice&)>& write) {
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

void writeFileSafely(const QString& path, const QByteArray& bytes) {
    writeFileSafely(path, [&bytes](QIODevice& device) {
        if (device.write(bytes) != bytes.size()) throw QException(QStringLiteral("Write error!"));
    });
}
