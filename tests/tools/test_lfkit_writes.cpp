// lfkit's outputs: written completely or not at all, and never over an input.
#include "OffscreenRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct LfkitResult {
    int exitCode; // -1: did not finish, -2: crashed
    QString err;
};

// lfkit in a process of its own; with `maxFileBytes`, on a disk that fills up there.
LfkitResult runLfkit(const QString& dir, const QStringList& arguments, qint64 maxFileBytes = -1) {
    const fixtures::ProgramRun run =
        fixtures::runOffscreen(QStringLiteral(LFKIT_PATH), arguments, 120000, dir, maxFileBytes);
    return {run.exitCode, run.err};
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

const QStringList kDemo{"make", "--demo", "--subdivisions", "1", "--size", "32", "--samples", "1"};

struct FullDiskCase {
    const char* name;
    QStringList arguments; // run once to make the good OUT, then again on a full disk
    QString out;
    double roomLeft; // the share of OUT's size that fits on the disk
};

// The disk fills while OUT is written over a good one: the good OUT stays as it
// was, byte for byte, no temporary file is left, and lfkit fails naming OUT.
// Room for all but the last KiB is where a commit that trusted its buffered
// writes replaced the old file with a truncated one.
TEST(LfkitWrites, AFullDiskLeavesTheOldOutputAsItWasAndFails) {
    const QList<FullDiskCase> cases = {
        {"make, the last KiB", kDemo + QStringList{"-o", "out.lfs"}, "out.lfs", -1024},
        {"rewrite, the last KiB", {"rewrite", "demo.lfs", "out.lfs"}, "out.lfs", -1024},
        {"rewrite, half way", {"rewrite", "demo.lfs", "out.lfs"}, "out.lfs", 0.5},
        {"extract", {"extract", "demo.lfs", "--camera", "3", "-o", "out.png"}, "out.png", 0.9},
        {"compare --diff", {"compare", "a.png", "b.png", "--diff", "out.png"}, "out.png", 0.9},
    };
    QTemporaryDir dir;
    ASSERT_EQ(runLfkit(dir.path(), kDemo + QStringList{"-o", "demo.lfs"}).exitCode, 0);
    for (const QString camera : {"0", "5"})
        ASSERT_EQ(runLfkit(dir.path(), {"extract", "demo.lfs", "--camera", camera, "-o",
                                        camera == "0" ? "a.png" : "b.png"})
                      .exitCode,
                  0);
    for (const FullDiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = QDir(dir.path()).filePath(c.out);
        QFile::remove(out);
        const LfkitResult good = runLfkit(dir.path(), c.arguments);
        ASSERT_EQ(good.exitCode, 0) << good.err.toStdString();
        const QByteArray before = contents(out);
        ASSERT_GT(before.size(), 256);
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);

        const qint64 room = c.roomLeft < 0 ? before.size() + qint64(c.roomLeft)
                                           : qint64(before.size() * c.roomLeft);
        const LfkitResult full = runLfkit(dir.path(), c.arguments, room);
        EXPECT_NE(full.exitCode, 0);
        EXPECT_GE(full.exitCode, 0) << "crashed or hung";
        EXPECT_TRUE(full.err.contains(c.out + ": Write error!")) << full.err.toStdString();
        EXPECT_TRUE(contents(out) == before) << "the old output was changed";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), files);
    }
}

struct OverInputCase {
    const char* name;
    QStringList arguments;
    QString input; // the file that must be refused and kept
};

// An output that resolves to an input (however spelled), or the scene document
// or part record written beside it, is refused naming the input, which is kept.
TEST(LfkitWrites, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    QTemporaryDir dir;
    const QByteArray model = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    for (const char* name : {"same.obj", "same.xml", "out.lfs.json"})
        ASSERT_TRUE(writeText(dir.filePath(name), model));
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    ASSERT_TRUE(QFile::link(dir.filePath("same.obj"), dir.filePath("link.obj")));
    ASSERT_EQ(
        runLfkit(dir.path(), kDemo + QStringList{"--cameras", "0:9", "-o", "part.lfs"}).exitCode,
        0);

    const QList<OverInputCase> cases = {
        {"the model itself", {"make", "same.obj", "-o", "same.obj"}, "same.obj"},
        {"spelled another way", {"make", "same.obj", "-o", "sub/../same.obj"}, "same.obj"},
        {"through a link", {"make", "same.obj", "-o", "link.obj"}, "same.obj"},
        {"the scene document beside", {"make", "same.xml", "-o", "same.lfs"}, "same.xml"},
        {"the part record beside", {"make", "out.lfs.json", "-o", "out.lfs"}, "out.lfs.json"},
        {"a part merged into itself", {"merge", "part.lfs", "-o", "part.lfs"}, "part.lfs"},
    };
    for (const OverInputCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = contents(dir.filePath(c.input));
        const LfkitResult run = runLfkit(dir.path(), c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.input + ": is an input")) << run.err.toStdString();
        EXPECT_TRUE(contents(dir.filePath(c.input)) == before);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("same.lfs")));
    EXPECT_FALSE(QFile::exists(dir.filePath("out.lfs")));
}

} // namespace
