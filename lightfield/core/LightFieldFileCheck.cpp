#include "LightFieldFileCheck.h"

#include "ExceptionMessage.h"
#include "LightFieldImageSet.h"
#include "LightFieldParameterization.h"
#include "LightFieldStream.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

QString bytes(int64_t count) {
    return QLocale(QLocale::English).toString(qlonglong(count));
}

// The file's size as far as its headers tell: the end of the first part that is
// missing, and whether parts after it would add more.
struct ClaimedEnd {
    int64_t end = 0;
    bool atLeast = false;
};

// Walks the file; a claimed end when the file is shorter than that.
std::optional<ClaimedEnd> claimedEndBeyondFile(QFile& file) {
    const int64_t size = file.size();
    LightFieldStream stream(file);
    const auto position = [&] { return size - int64_t(stream.bytesLeft()); };
    stream.skip(2); // version
    LightFieldParameterization parameterization;
    parameterization.read(stream);
    const int32_t setCount = stream.readInt32();
    constexpr int64_t backgroundBytes = 16;
    for (int32_t s = 0; s < setCount; ++s) {
        LightFieldImageSet set;
        set.readHeader(stream);
        uint64_t colorBytes = 0, depthBytes = 0;
        set.computeImageSizes(&colorBytes, &depthBytes);
        const uint64_t images = uint64_t(parameterization.cameraCount) * (colorBytes + depthBytes);
        if (images > stream.bytesLeft()) {
            const bool last = s + 1 == setCount;
            return ClaimedEnd{position() + int64_t(images) + (last ? backgroundBytes : 0), !last};
        }
        stream.skip(images);
    }
    if (stream.bytesLeft() < uint64_t(backgroundBytes))
        return ClaimedEnd{position() + backgroundBytes, false};
    return std::nullopt;
}

} // namespace

std::optional<QString> lightFieldFileProblem(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("the file does not exist");
    if (info.isDir()) return QStringLiteral("a folder, not a light field file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read (%1)").arg(file.errorString());
    if (file.size() == 0) return QStringLiteral("the file is empty");

    // The writer writes version 1.0; a first byte above 1 is text or another format,
    // once the rest does not fit either.
    char version = 0;
    file.getChar(&version);
    file.seek(0);
    const bool knownVersion = uint8_t(version) <= 1;
    const QString notALightField = QStringLiteral("not a light field file");
    const QString endsAt = QStringLiteral("the file ends at byte %1").arg(bytes(file.size()));

    std::optional<ClaimedEnd> claimed;
    if (const auto failure = failureMessage([&] { claimed = claimedEndBeyondFile(file); })) {
        // The headers themselves run past the end, or hold values no reader takes.
        if (!knownVersion) return notALightField;
        if (*failure == QLatin1String("Read error!"))
            return endsAt + QStringLiteral(" in its headers");
        return *failure;
    }
    if (!claimed) return std::nullopt;
    if (!knownVersion) return notALightField;
    return endsAt + QStringLiteral(" of %1%2")
                        .arg(claimed->atLeast ? QStringLiteral("at least ") : QString(),
                             bytes(claimed->end));
}
