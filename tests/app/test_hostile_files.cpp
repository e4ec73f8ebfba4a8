// orbicon --render given files that would block it, hang it in parsing, make it
// allocate what they do not hold or run it out of memory: each run ends at
// once with the cause on stderr.
#include "HostileLightFields.h"
#include "MadeLightFields.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kTimeoutMs = 60000; // a run that blocks shows as exit code -1

// orbicon on the test's display (xcb, not the offscreen platform, which has no
// GL), with its address space limited to `maxBytes` when given.
// `threads` sets LP_NUM_THREADS, unless empty: orbicon chooses then.
fixtures::ProgramRun orbiconRender(const QTemporaryDir& dir, const QString& file,
                                   qint64 maxBytes = -1, const QString& threads = "2") {
    // env's -u goes before its assignments.
    QStringList arguments{QStringLiteral("-u"), QStringLiteral("LP_NUM_THREADS"),
                          QStringLiteral("QT_QPA_PLATFORM=xcb")};
    if (!threads.isEmpty()) arguments << QStringLiteral("LP_NUM_THREADS=") + threads;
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

// Under an address-space limit the driver's threads and glibc's arenas for them
// took the address space: at 2 GiB Mesa crashed in context creation (SIGSEGV),
// at 1 GiB a thread that could not start hung the raster engine. Where the
// demo fits, it renders; below, the run says "not enough memory" and exits 1:
// never a signal or a hang. Which of the low limits fails where (the context,
// a thread, the load) depends on the driver's build, so those accept either.
TEST(HostileFiles, AnAddressSpaceLimitRendersOrSaysNotEnoughMemory) {
    SKIP_UNDER_ADDRESS_LIMIT();
    QTemporaryDir dir;
    const QString demo = fixtures::madeLightField("demo3", "demo.lfs");
    ASSERT_FALSE(demo.isEmpty());
    constexpr qint64 MiB = qint64(1) << 20;
    const struct {
        qint64 limit;
        bool renders;
    } cases[] = {{4096 * MiB, true}, {2048 * MiB, true}, {1536 * MiB, true}, {1024 * MiB, true},
                 {768 * MiB, false}, {512 * MiB, false}, {400 * MiB, false}, {300 * MiB, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("--as=%1 MiB").arg(c.limit / MiB).toStdString());
        QFile::remove(dir.filePath("out.png"));
        const fixtures::ProgramRun run = orbiconRender(dir, demo, c.limit, QString());
        if (c.renders) {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_FALSE(QImage(dir.filePath("out.png")).isNull());
            continue;
        }
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1)
            << "exit " << run.exitCode << ": " << run.err.toStdString();
        if (run.exitCode == 1) {
            EXPECT_TRUE(run.err.contains("not enough memory")) << run.err.toStdString();
        }
    }
}

} // namespace
