// The video writer with a stand-in ffmpeg on PATH that takes the frames and
// leaves a given file, as a real one does on a full disk: it may exit 0 after
// "Error writing trailer", leaving a file players reject. A video is put in
// place only when it is complete; else the old file stays and the error says why.
#include "QException.h"
#include "TestFiles.h"
#include "VideoWriter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

QByteArray be32(quint32 v) {
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

QByteArray box(const char* type, const QByteArray& payload) {
    return be32(quint32(8 + payload.size())) + type + payload;
}

// ftyp, free, mdat, moov: the layout ffmpeg's mp4 muxer finishes with.
QByteArray completeMp4() {
    return box("ftyp", QByteArray("isom\0\0\2\0isomiso2", 16)) + box("free", {}) +
           box("mdat", QByteArray(300, '\x5a')) + box("moov", box("mvhd", QByteArray(100, 0)));
}

// What a full disk leaves: the mdat's size never filled in, no moov.
QByteArray mp4WithoutIndex() {
    return box("ftyp", QByteArray("isom\0\0\2\0isomiso2", 16)) + box("free", {}) + be32(0) +
           "mdat" + QByteArray(300, '\x5a');
}

// An EBML element with a one-byte size (payloads under 127 bytes) or, for
// the segment, an eight-byte size (`unknown`: all ones, as before the trailer).
QByteArray element(quint32 id, const QByteArray& payload) {
    QByteArray head = be32(id);
    while (head.startsWith('\0'))
        head.remove(0, 1);
    return head + char(0x80 | payload.size()) + payload;
}
QByteArray segment(const QByteArray& payload, bool unknown) {
    QByteArray size(8, '\xff');
    size[0] = 1;
    if (!unknown)
        for (int i = 1; i < 8; ++i)
            size[i] = char(quint64(payload.size()) >> (8 * (7 - i)));
    return be32(0x18538067) + size + payload;
}
QByteArray ebmlHeader(const char* docType) {
    return element(0x1A45DFA3, element(0x4282, docType));
}
QByteArray completeMatroska(const char* docType) {
    return ebmlHeader(docType) + segment(element(0x1549A966, QByteArray(20, 1)) +
                                             element(0x1F43B675, QByteArray(100, 2)) +
                                             element(0x1F43B675, QByteArray(100, 3)) +
                                             element(0x1C53BB6B, QByteArray(30, 4)),
                                         false);
}
QByteArray matroskaCutShort(const char* docType) {
    return ebmlHeader(docType) + segment(element(0x1549A966, QByteArray(20, 1)) +
                                             element(0x1F43B675, QByteArray(100, 2)) +
                                             QByteArray::fromHex("1F43B675") + char(0xC0),
                                         true);
}

class VideoWriterOutcome : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("bin"));
        m_path = qgetenv("PATH");
        // Only the stand-ins: no real ffmpeg or ffprobe is found.
        qputenv("PATH", QFile::encodeName(bin()));
    }
    void TearDown() override { qputenv("PATH", m_path); }
    QString bin() const { return m_dir.filePath("bin"); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A stand-in for `program` that reads what it is given, leaves `left` at
    // its last argument, says `said` on stderr and exits with `exitCode`.
    void standIn(const char* program, const QByteArray& left, const QByteArray& said,
                 int exitCode = 0) {
        const QString leftFile = path(QStringLiteral("left-%1").arg(program));
        const QString saidFile = path(QStringLiteral("said-%1").arg(program));
        fixtures::writeTestFile(leftFile, left);
        fixtures::writeTestFile(saidFile, said);
        const QString script = bin() + "/" + program;
        QByteArray text = "#!/bin/sh\n";
        if (QByteArray(program) == "ffmpeg")
            text += "/bin/cat > /dev/null\nfor last; do :; done\n/bin/cp '" +
                    QFile::encodeName(leftFile) + "' \"$last\"\n";
        text += "/bin/cat '" + QFile::encodeName(saidFile) + "' >&2\nexit " +
                QByteArray::number(exitCode) + "\n";
        fixtures::writeTestFile(script, text);
        ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner));
    }

    // Writes two frames to `name`; the error, or nothing on success.
    std::optional<QString> write(const QString& name) {
        try {
            VideoWriter writer(path(name), 12);
            QImage frame(16, 16, QImage::Format_RGB32);
            frame.fill(Qt::red);
            writer.addFrame(frame);
            writer.addFrame(frame);
            writer.finish();
        } catch (const QException& e) {
            return e.message();
        }
        return std::nullopt;
    }

    QStringList leftovers() const {
        return QDir(m_dir.path()).entryList({"*.partial"}, QDir::Hidden | QDir::Files);
    }

    QTemporaryDir m_dir;
    QByteArray m_path;
};

TEST_F(VideoWriterOutcome, AnIncompleteVideoKeepsTheOldFileAndSaysWhy) {
    const QByteArray trailerError =
        "[mp4 @ 0x55] Error writing trailer of out: No space left on device";
    const struct {
        const char* what;
        const char* name;
        QByteArray left, said;
        const char* expected;
    } cases[] = {
        {"mp4, trailer failed, exit 0", "keep.mp4", mp4WithoutIndex(), trailerError,
         "No space left on device"},
        {"mp4 without its index, silent", "keep.mp4", mp4WithoutIndex(), "", "no size"},
        {"mp4 cut inside a box", "keep.mp4", completeMp4().left(200), "", "ends inside the mdat"},
        {"mp4 without moov", "keep.mp4", completeMp4().left(completeMp4().size() - 116), "",
         "no index (moov box)"},
        {"mp4, empty", "keep.mp4", "", "", "it is empty"},
        {"mkv, trailer failed, exit 0", "keep.mkv", matroskaCutShort("matroska"), trailerError,
         "No space left on device"},
        {"mkv cut short, silent", "keep.mkv", matroskaCutShort("matroska"), "",
         "segment's size was never filled in"},
        {"mkv without cues", "keep.mkv", completeMatroska("matroska").left(260), "",
         "does not end where the file does"},
        {"webm cut short, silent", "keep.webm", matroskaCutShort("webm"), "",
         "segment's size was never filled in"},
        {"webm, no EBML", "keep.webm", QByteArray(500, 0), "", "EBML header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standIn("ffmpeg", c.left, c.said);
        fixtures::writeTestFile(path(c.name), "the old video");
        const auto error = write(c.name);
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->contains(c.expected)) << qPrintable(*error);
        EXPECT_TRUE(error->contains("nothing is replaced")) << qPrintable(*error);
        QFile old(path(c.name));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "the old video");
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(VideoWriterOutcome, ACompleteVideoReplacesTheOldOne) {
    const struct {
        const char* name;
        QByteArray left;
    } cases[] = {{"new.mp4", completeMp4()},
                 {"new.mkv", completeMatroska("matroska")},
                 {"new.webm", completeMatroska("webm")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standIn("ffmpeg", c.left, "");
        fixtures::writeTestFile(path(c.name), "the old video");
        const auto error = write(c.name);
        EXPECT_FALSE(error.has_value()) << qPrintable(error.value_or(QString()));
        QFile video(path(c.name));
        ASSERT_TRUE(video.open(QIODevice::ReadOnly));
        EXPECT_EQ(video.readAll(), c.left);
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(VideoWriterOutcome, FfprobeBesideFfmpegHasTheLastWord) {
    standIn("ffmpeg", completeMp4(), "");
    standIn("ffprobe", "", "moov atom not found", 1);
    fixtures::writeTestFile(path("keep.mp4"), "the old video");
    const auto error = write("keep.mp4");
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains("ffprobe cannot read it: moov atom not found"))
        << qPrintable(*error);
    QFile old(path("keep.mp4"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the old video");

    standIn("ffprobe", "", "", 0);
    EXPECT_FALSE(write("keep.mp4").has_value());
}

} // namespace
