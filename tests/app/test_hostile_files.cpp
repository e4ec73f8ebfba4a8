// orbicon --render given files that would block it, hang it in parsing, make it
// allocate what they do not hold or run it out of memory: each run ends at
// once with the cause on stderr.
#include "HostileLightFields.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kTimeoutMs = 60000; // a run that blocks shows as exit code -1

// orbicon on the test's display (xcb, not the offscreen platform, which has no
// GL), with its address space limited to `maxBytes` when given.
fixtures::ProgramRun orbiconRender(const QTemporaryDir& dir, const QString& file,
                                   qint64 maxBytes = -1) {
    QStringList arguments{QStringLiteral("QT_QPA_PLATFORM=xcb"),
                          QStringLiteral("LP_NUM_THREADS=2")};
    if (maxBytes > 0)
        arguments << QStringLiteral("prlimit") << QStringLiteral("--as=%1").arg(maxBytes);
    arguments << QStringLiteral(ORBICON_PATH) << QStringLiteral("--render")
              << dir.filePath("out.png") << QStringLiteral("--size") << QStringLiteral("64x64")
              << file;
    return fixtures::runOffscreen(QStringLiteral("env"), arguments, kTimeoutMs);
}

TEST(HostileFiles, RefusedWithTheirCause) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifoLightField = fixtures::makeFifo(dir.filePath("pipe.lfs"));
    const QString fifoDocument = fixtures::makeFifo(dir.filePath("pipe.xml"));
    // 200,000 nested elements (1.4 MB) kept the DOM parser busy for over 20 minutes.
    const QString nested = fixtures::writeTestFile(
        dir.filePath("nested.xml"), "<MultiLightField>" + QByteArray("<a>").repeated(200000) +
                                        QByteArray("</a>").repeated(200000) + "</MultiLightField>");
    const QString empty = fixtures::writeManyEmptyImages(dir.filePath("empty.lfs"));

    fixtures::expectRefusals(
        {
            {"light field FIFO without a writer", {fifoLightField}, "pipe.lfs: not a regular file"},
            {"scene document FIFO without a writer", {fifoDocument}, "not a regular file"},
            {"deeply nested scene document", {nested}, "elements nested deeper than 64 levels"},
            {"empty images outnumbering the file",
             {empty},
             "empty.lfs: its image sets claim more images than its"},
        },
        [&](const QStringList& arguments) { return orbiconRender(dir, arguments.first()); });
}

TEST(HostileFiles, RunningOutOfMemoryIsReported) {
    SKIP_UNDER_ADDRESS_LIMIT();
    QTemporaryDir dir;
    // Loaded with 3 GiB of address space.
    const fixtures::HugeLightField huge = fixtures::writeHugeLightField(dir.path());
    ASSERT_GT(huge.size, qint64(3) << 30);
    fixtures::expectRefusal(orbiconRender(dir, huge.path, qint64(3) << 30),
                            fixtures::notEnoughMemoryText("huge.lfs", huge.size));
}

} // namespace
