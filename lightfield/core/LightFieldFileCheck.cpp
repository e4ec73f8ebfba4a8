#include "LightFieldFileCheck.h"

#include "ExceptionMessage.h"
#include "LightFieldImageSet.h"
#include "LightFieldParameterization.h"
#include "LightFieldStream.h"
#include "RegularFileOpen.h"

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

// What walking the headers found: the bytes they claim in all (as far as they
// were walked), a claimed end when the file is shorter than that, or a cause
// of its own.
struct HeaderWalk {
    uint64_t claimedBytes = 0;
    std::optional<ClaimedEnd> beyondFile;
    std::optional<QString> cause;
};

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

uint64_t saturatingMultiply(uint64_t a, uint64_t b) {
    uint64_t product;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

HeaderWalk walkHeaders(QFile& file) {
    HeaderWalk walk;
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
        // Sizes from the headers saturate rather than wrap: a claim past 2^63 bytes
        // is reported as that, never as an end before the file's own.
        const uint64_t images =
            saturatingMultiply(parameterization.cameraCount, saturatingAdd(colorBytes, depthBytes));
        walk.claimedBytes = saturatingAdd(uint64_t(position()), images);
        if (images > stream.bytesLeft()) {
            const bool last = s + 1 == setCount;
            const uint64_t end =
                saturatingAdd(walk.claimedBytes, last ? uint64_t(backgroundBytes) : 0);
            const bool beyondRange = end > uint64_t(INT64_MAX);
            walk.beyondFile =
                ClaimedEnd{beyondRange ? INT64_MAX : int64_t(end), !last || beyondRange};
            return walk;
        }
        if (!stream.countRecords(parameterization.cameraCount)) {
            walk.cause = QStringLiteral("its image sets claim more images than its %1 bytes "
                                        "can hold (set %2 of %3, %4 cameras)")
                             .arg(bytes(size), bytes(s + 1), bytes(setCount),
                                  bytes(parameterization.cameraCount));
            return walk;
        }
        stream.skip(images);
    }
    walk.claimedBytes = uint64_t(position()) + backgroundBytes;
    if (stream.bytesLeft() < uint64_t(backgroundBytes))
        walk.beyondFile = ClaimedEnd{position() + backgroundBytes, false};
    return walk;
}

} // namespace

std::optional<QString> lightFieldFileProblem(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("the file does not exist");
    if (info.isDir()) return QStringLiteral("a folder, not a light field file");
    QFile file;
    if (const auto refused = openRegularFile(file, path))
        return refused->kind == FileRefusal::Kind::NotRegular
                   ? refused->text
                   : QStringLiteral("cannot be read (%1)").arg(refused->text);
    if (file.size() == 0) return QStringLiteral("the file is empty");

    // The writer writes version 1.0; a first byte above 1 is text or another format,
    // once the rest does not fit either.
    char version = 0;
    file.getChar(&version);
    file.seek(0);
    const bool knownVersion = uint8_t(version) <= 1;
    const QString notALightField = QStringLiteral("not a light field file");
    const QString endsAt = QStringLiteral("the file ends at byte %1").arg(bytes(file.size()));

    HeaderWalk walk;
    if (const auto failure = failureMessage([&] { walk = walkHeaders(file); })) {
        // The headers themselves run past the end, or hold values no reader takes.
        if (!knownVersion) return notALightField;
        if (*failure == QLatin1String("Read error!"))
            return endsAt + QStringLiteral(" in its headers");
        return *failure;
    }
    if (walk.cause) return knownVersion ? *walk.cause : notALightField;
    if (!walk.beyondFile) return std::nullopt;
    if (!knownVersion) return notALightField;
    return endsAt + QStringLiteral(" of %1%2")
                        .arg(walk.beyondFile->atLeast ? QStringLiteral("at least ") : QString(),
                             bytes(walk.beyondFile->end));
}

uint64_t lightFieldClaimedBytes(const QString& path) {
    QFile file;
    if (openRegularFile(file, path)) return 0;
    HeaderWalk walk;
    failureMessage([&] { walk = walkHeaders(file); });
    return walk.claimedBytes;
}

QString notEnoughMemoryToLoad(const QString& path) {
    const uint64_t mib = (lightFieldClaimedBytes(path) + (1 << 20) - 1) >> 20;
    return QStringLiteral("not enough memory to load %1: %2 MiB needed")
        .arg(QFileInfo(path).fileName(), QString::number(mib));
}
