// lfkit given files that would make it allocate what they do not hold, block
// on a FIFO or run out of memory: each fails at once, naming its cause.
#include "HostileLightFields.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kLfkit = QStringLiteral(LFKIT_PATH);
constexpr int kTimeoutMs = 30000; // a run that blocks shows as exit code -1

TEST(LfkitBounds, HostileFilesFailWithTheirCause) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = fixtures::makeFifo(dir.filePath("pipe.lfs"));
    const QString empty = fixtures::writeManyEmptyImages(dir.filePath("empty.lfs"));
    const QString fifoModel = fixtures::makeFifo(dir.filePath("pipe.obj"));
    const QString out = dir.filePath("out.lfs");

    fixtures::expectRefusals(
        {
            // Said as what they are, not as missing files.
            {"merge, a FIFO part",
             {"merge", fifo, "-o", out},
             "pipe.lfs: not a regular file but a FIFO"},
            {"make, a FIFO model",
             {"make", fifoModel, "-o", out},
             "pipe.obj: not a regular file but a FIFO"},
            {"info, FIFO without a writer", {"info", fifo}, "pipe.lfs: not a regular file"},
            {"validate, FIFO without a writer", {"validate", fifo}, "pipe.lfs: not a regular file"},
            {"info, a character device", {"info", "/dev/zero"}, "/dev/zero: not a regular file"},
            {"info, empty images outnumbering the file",
             {"info", empty},
             "empty.lfs: its image sets claim more images than its"},
        },
        [](const QStringList& arguments) {
            return fixtures::runOffscreen(kLfkit, arguments, kTimeoutMs);
        });
}

TEST(LfkitBounds, APipeIsRefusedWhateverItClaims) {
    // Seven bytes claiming 40 million cameras, on standard input.
    QProcess process;
    process.start(kLfkit, {QStringLiteral("info"), QStringLiteral("/dev/stdin")});
    ASSERT_TRUE(process.waitForStarted());
    process.write(QByteArray("\x01\x00\x01\x00\x5a\x62\x02", 7));
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(kTimeoutMs));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("not a regular file"));
}

TEST(LfkitBounds, RunningOutOfMemoryIsReported) {
    SKIP_UNDER_ADDRESS_LIMIT();
    QTemporaryDir dir;
    // Read with 1 GiB of address space.
    const fixtures::HugeLightField huge = fixtures::writeHugeLightField(dir.path());
    ASSERT_GT(huge.size, qint64(96) * 4096 * 4096 * 3);
    const fixtures::ProgramRun run = fixtures::runOffscreen(
        QStringLiteral("prlimit"),
        {QStringLiteral("--as=%1").arg(qint64(1) << 30), kLfkit, QStringLiteral("info"), huge.path},
        kTimeoutMs);
    fixtures::expectRefusal(run, fixtures::notEnoughMemoryText("huge.lfs", huge.size));
}

} // namespace
