// writeFileSafely: the file is replaced completely or not at all.
#include "FileSizeLimit.h"
#include "QException.h"
#include "SafeFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>
#include <vector>

namespace {

// Replaces files through writeFileSafely, makes some of the writes fail, and checks that the path
// then holds either all the new bytes or the untouched old file. Failures come from a limit on
// file size or from an exception in the writer callback. The last test covers
// refuseOutputOverInputs, which turns down an output that is really one of the inputs. The reading
// helper returns an empty array for a file it cannot open, so the tests compare against contents
// that are not empty.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct WriteCase {
    const char* name;
    qint64 roomLeft;         // the most a file may hold; -1: no limit
    bool ignoresWriteResult; // the writer does not look at what write() returns
    bool throws;             // the writer gives up with its own exception
    // Compared as the start of the message, which leaves room for a detail after it.
    const char* failure;     // nullptr: the new file is in place
};

TEST(SafeFileWrite, ReplacesTheFileOnlyWhenEveryByteIsWritten) {
    // New and old contents differ in both letter and length, so a partly overwritten file matches
    // neither.
    const QByteArray fresh(100000, 'n');
    // With a limit of 98976 bytes, 24 chunks of 4096 (98304) fit and the final 1696 do not, so the
    // failure comes at the very end. With 50000 it comes in the 13th chunk. When the writer
    // ignores the result of write(), writeFileSafely has to notice the loss itself.
    const QList<WriteCase> cases = {
        {"room for all", -1, false, false, nullptr},
        {"room for all but the last KiB", 100000 - 1024, false, false, "Write error!"},
        {"... and the writer not looking", 100000 - 1024, true, false, "Write error!"},
        {"room for half", 50000, false, false, "Write error!"},
        {"... and the writer not looking", 50000, true, false, "Write error!"},
        {"the writer gives up", -1, false, true, "given up"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("out.bin");
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray old(90000, 'o');
        // On the first round there is nothing to remove and remove() returns false, which the
        // second condition accepts.
        ASSERT_TRUE(QFile::remove(path) || !QFile::exists(path));
        writeFileSafely(path, old);
        ASSERT_EQ(contents(path), old);

        std::optional<QString> failure;
        // Set only after the old file is written, since its 90000 bytes would not fit under the
        // lower limit. The limit holds for the whole process, so it is lifted before any check can
        // fail and print or leave the test.
        const rlimit before = fixtures::limitFileSize(c.roomLeft < 0 ? RLIM_INFINITY : c.roomLeft);
        try {
            writeFileSafely(path, [&](QIODevice& device) {
                for (qint64 at = 0; at < fresh.size(); at += 4096) {
                    const QByteArray chunk = fresh.mid(at, 4096);
                    if (device.write(chunk) != chunk.size() && !c.ignoresWriteResult)
                        throw QException(QStringLiteral("Write error!"));
                }
                // Thrown after the last chunk: even a complete set of bytes must be discarded when
                // the writer gives up.
                if (c.throws) throw QException(QStringLiteral("given up"));
            });
        } catch (const QException& e) {
            failure = e.message();
        }
        fixtures::restoreFileSizeLimit(before);

        if (!c.failure) {
            EXPECT_FALSE(failure) << qPrintable(*failure);
            // Comparing inside EXPECT_TRUE keeps a failure from printing 100000 bytes.
            EXPECT_TRUE(contents(path) == fresh);
        } else {
            ASSERT_TRUE(failure);
            EXPECT_TRUE(failure->startsWith(QLatin1String(c.failure))) << qPrintable(*failure);
            EXPECT_TRUE(contents(path) == old) << "the old file was changed";
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.bin"});
    }
}

TEST(SafeFileWrite, AFolderThatIsNotThereIsAClearError) {
    QTemporaryDir dir;
    try {
        writeFileSafely(dir.filePath("no/such/folder/out.bin"), QByteArray("x"));
        FAIL() << "wrote into a folder that does not exist";
    } catch (const QException& e) {
        EXPECT_TRUE(e.message().startsWith("cannot open for writing: ")) << qPrintable(e.message());
    }
}

// A symbolic link at the path is replaced by the new file; what it pointed to
// stays as it was, and a failed write leaves the link in place.
TEST(SafeFileWrite, ALinkIsReplacedNotWrittenThrough) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("target"), link = dir.filePath("link");
    {
        // The inner block closes the file, so "kept" has reached the disk before the link is used.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_THROW(
        writeFileSafely(link, [](QIODevice&) { throw QException(QStringLiteral("given up")); }),
        QException);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // Counts the target and the link. Hidden entries are included so that a temporary file with a
    // leading dot would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files | QDir::System).size(), 2)
        << "no temporary file left";

    writeFileSafely(link, QByteArray("new"));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(link), "new");
    EXPECT_EQ(contents(target), "kept");
}

// The same file by any name is an input; a new file or another one is not.
TEST(SafeFileWrite, OutputsOverInputsAreRefusedByAnyName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath("in.lfs");
    writeFileSafely(input, QByteArray("input"));
    writeFileSafely(dir.filePath("other.png"), QByteArray("other"));
    // The folder has to exist, or the path "sub/../in.lfs" would not resolve on the file system.
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
    ASSERT_TRUE(QFile::link(input, dir.filePath("soft.png")));
    // QFile::link makes symbolic links, so the hard link needs the system call. Its path says
    // nothing about the input; only the identity of the file on disk gives it away.
    ASSERT_EQ(::link(QFile::encodeName(input).constData(),
                     QFile::encodeName(dir.filePath("hard.png")).constData()),
              0);
    const std::vector<InputFile> inputs{{input, QStringLiteral("the light field")}};
    const struct {
        const char* output;
        bool refused;
    } cases[] = {{"in.lfs", true},     {"sub/../in.lfs", true}, {"soft.png", true},
                 {"hard.png", true},   {"other.png", false},    {"new.png", false},
                 {"none/x.png", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        try {
            refuseOutputOverInputs(dir.filePath(c.output), inputs);
            EXPECT_FALSE(c.refused);
        } catch (const QException& e) {
            EXPECT_TRUE(c.refused);
            // The message names the input and not the output that was asked for, so "hard.png" is
            // reported as in.lfs.
            EXPECT_EQ(e.message(), QStringLiteral("it is the light field %1; writing it would "
                                                  "destroy that")
                                       .arg(input));
        }
    }
}

} // namespace
