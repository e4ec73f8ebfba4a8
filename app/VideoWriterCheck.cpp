/*
 * Decides whether a finished video file is whole, in two independent ways. unfinishedVideo walks
 * the top-level structure, boxes for mp4 and EBML elements otherwise, hopping from header to
 * header without reading the media itself; probeProblem runs ffprobe and takes anything it prints
 * as a failure. Both return the reason as a phrase that fits after the caller's own words, or
 * nothing when no problem is found.
 */
#include "VideoWriterCheck.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <cstdint>

namespace video_check {
namespace {

// Walks the top-level boxes by their sizes. In a file of 1000 bytes, a 32-byte box at 0 leads to
// the next at 32; if that one claims 2000 bytes, more than the 968 left, the file was cut short.
std::optional<QString> unfinishedMp4(QFile& file) {
    const qint64 end = file.size();
    qint64 at = 0;
    bool index = false, media = false;
    while (at < end) {
        if (!file.seek(at)) return QStringLiteral("it cannot be read");
        const QByteArray head = file.read(16);
        if (head.size() < 8) return QStringLiteral("it ends inside a box header");
        // Goes through uint8_t because char may be signed: a byte of 0xF0 would otherwise widen to
        // a huge value and spoil the shifts and ORs.
        const auto byte = [&](int i) { return std::uint64_t(std::uint8_t(head[i])); };
        std::uint64_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        const QByteArray type = head.mid(4, 4);
        // A size of 1 means the real size is in the 8 bytes after the type, which makes the header
        // 16 bytes long; that is why 16 are read although 8 do for an ordinary box.
        if (size == 1) {
            if (head.size() < 16) return QStringLiteral("it ends inside a box header");
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = size << 8 | byte(i);
            if (size < 16) return QStringLiteral("a box is shorter than its header");
        } else if (size == 0) {
            // A box "to the end of the file" is what a writer leaves when it
            // never came back to fill in the size.
            return QStringLiteral("the %1 box has no size").arg(QString::fromLatin1(type));
        } else if (size < 8) {
            return QStringLiteral("a box is shorter than its header");
        }
        // Compared with what is left rather than by adding to `at`, so a huge size cannot
        // overflow; it also makes the cast to qint64 below fit. With the minimum sizes above, each
        // pass moves forward and the loop ends.
        if (size > std::uint64_t(end - at))
            return QStringLiteral("it ends inside the %1 box").arg(QString::fromLatin1(type));
        index = index || type == "moov";
        media = media || type == "mdat";
        at += qint64(size);
    }
    if (!index) return QStringLiteral("it has no index (moov box)");
    if (!media) return QStringLiteral("it has no media (mdat box)");
    return std::nullopt;
}

// An EBML element's ID (marker bits kept) and its size (nothing when unknown).
struct Element {
    std::uint32_t id = 0;
    // Empty for the reserved all-ones size, which a writer puts down when the length is not yet
    // known.
    std::optional<std::uint64_t> size;
    // The file offset just past the header; adding the size gives the next sibling.
    qint64 dataStart = 0;
};

// Reads one header at `at`, or returns nothing if it is cut short or malformed. Twelve bytes are
// enough for the longest, a 4-byte ID and an 8-byte size. For 1A 45 DF A3 9F, the first byte 0x1A
// gives an ID of 4 bytes, 0x1A45DFA3, and 0x9F a 1-byte size of 0x1F, so 31 bytes of data start at
// `at` + 5.
std::optional<Element> readElement(QFile& file, qint64 at) {
    if (!file.seek(at)) return std::nullopt;
    const QByteArray head = file.read(12);
    int i = 0;
    const auto next = [&]() -> std::optional<std::uint8_t> {
        if (i >= head.size()) return std::nullopt;
        return std::uint8_t(head[i++]);
    };
    const auto first = next();
    if (!first || *first == 0) return std::nullopt;
    const int idLength = 1 + (*first >= 0x80 ? 0 : *first >= 0x40 ? 1 : *first >= 0x20 ? 2 : 3);
    if (*first < 0x10) return std::nullopt;
    Element element;
    element.id = *first;
    for (int k = 1; k < idLength; ++k) {
        const auto b = next();
        if (!b) return std::nullopt;
        element.id = element.id << 8 | *b;
    }
    const auto sizeFirst = next();
    if (!sizeFirst || *sizeFirst == 0) return std::nullopt;
    int sizeLength = 1;
    // The position of the highest set bit gives the length: 0x40 means 2 bytes, 0x01 means 8. The
    // zero check above guarantees that a bit is found.
    while (!(*sizeFirst & (0x80 >> (sizeLength - 1))))
        ++sizeLength;
    std::uint64_t size = *sizeFirst & (0xFF >> sizeLength);
    // Tracks whether all value bits are ones, over all the bytes: 0xFF alone is an unknown size,
    // and so is 0x01 followed by seven 0xFF.
    bool allOnes = size == (0xFFu >> sizeLength);
    for (int k = 1; k < sizeLength; ++k) {
        const auto b = next();
        if (!b) return std::nullopt;
        size = size << 8 | *b;
        allOnes = allOnes && *b == 0xFF;
    }
    if (!allOnes) element.size = size;
    element.dataStart = at + i;
    return element;
}

std::optional<QString> unfinishedMatroska(QFile& file) {
    // These include the marker bits, as readElement leaves them in the ID.
    constexpr std::uint32_t kEbml = 0x1A45DFA3, kSegment = 0x18538067, kCluster = 0x1F43B675,
                            kCues = 0x1C53BB6B;
    const qint64 end = file.size();
    const auto header = readElement(file, 0);
    if (!header || header->id != kEbml || !header->size)
        return QStringLiteral("it does not start with an EBML header");
    const qint64 segmentAt = header->dataStart + qint64(*header->size);
    const auto segment = segmentAt < end ? readElement(file, segmentAt) : std::nullopt;
    if (!segment || segment->id != kSegment) return QStringLiteral("it has no segment");
    if (!segment->size) return QStringLiteral("its segment's size was never filled in");
    if (*segment->size != std::uint64_t(end - segment->dataStart))
        return QStringLiteral("its segment does not end where the file does");
    bool clusters = false, cues = false;
    // Visits only the segment's direct children. An element of size 0 is allowed, and the walk
    // still advances past its header.
    for (qint64 at = segment->dataStart; at < end;) {
        const auto element = readElement(file, at);
        if (!element) return QStringLiteral("it ends inside an element header");
        if (!element->size) return QStringLiteral("an element's size was never filled in");
        if (*element->size > std::uint64_t(end - element->dataStart))
            return QStringLiteral("it ends inside an element");
        clusters = clusters || element->id == kCluster;
        cues = cues || element->id == kCues;
        at = element->dataStart + qint64(*element->size);
    }
    if (!clusters) return QStringLiteral("it has no clusters");
    if (!cues) return QStringLiteral("it has no cues, which are written last");
    return std::nullopt;
}

} // namespace

std::optional<QString> unfinishedVideo(const QString& path, const QString& container) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("it cannot be opened");
    if (file.size() == 0) return QStringLiteral("it is empty");
    if (container == QLatin1String("mp4")) return unfinishedMp4(file);
    // Any container but mp4 is read as Matroska, which WebM is a subset of.
    return unfinishedMatroska(file);
}

std::optional<QString> probeProblem(const QString& ffprobe, const QString& path) {
    QProcess probe;
    probe.setStandardOutputFile(QProcess::nullDevice());
    probe.start(ffprobe, {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"), QStringLiteral("-i"), path});
    // A probe that cannot be run says nothing about the video, so it does not count as a problem.
    if (!probe.waitForStarted()) return std::nullopt; // no ffprobe to ask
    if (!probe.waitForFinished(120000)) {
        probe.kill();
        probe.waitForFinished();
        return QStringLiteral("ffprobe did not finish reading it");
    }
    // At this log level only errors are printed, so any output fails the file even if the exit
    // code is 0.
    const QString said = QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0 || !said.isEmpty())
        return QStringLiteral("ffprobe cannot read it") +
               (said.isEmpty() ? QString() : QStringLiteral(": ") + said);
    return std::nullopt;
}

} // namespace video_check
