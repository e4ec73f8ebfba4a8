// Opening files for reading only when they are regular files: what else is
// refused, and that nothing blocks on the way.
#include "QException.h"
#include "RegularFileOpen.h"
#include "TestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(RegularFileOpen, OpensRegularFilesAndRefusesTheRest) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString regular = fixtures::writeTestFile(dir.filePath("field.lfs"), "abc");
    const QString fifo = fixtures::makeFifo(dir.filePath("pipe.lfs"));

    const struct {
        const char* what;
        QString path;
        std::optional<QString> refused;
    } cases[] = {
        {"regular file", regular, std::nullopt},
        {"missing", dir.filePath("gone.lfs"), QStringLiteral("no such file")},
        {"folder", dir.path(), QStringLiteral("a folder, not a file")},
        {"FIFO without a writer", fifo, QStringLiteral("not a regular file but a FIFO")},
        {"character device", QStringLiteral("/dev/zero"),
         QStringLiteral("not a regular file but a device")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile file;
        const std::optional<FileRefusal> refusal = openRegularFile(file, c.path);
        EXPECT_EQ(refusal ? std::optional<QString>(refusal->text) : std::nullopt, c.refused);
        EXPECT_EQ(file.isOpen(), !c.refused);
        if (!c.refused) {
            EXPECT_EQ(file.readAll(), QByteArray("abc"));
        }
    }
}

// Camera, pose and path files: read whole up to a bound, refused with a reason
// otherwise (a FIFO given as --camera-in used to block the program).
TEST(RegularFileOpen, ReadsSmallFilesWholeWithinTheirBound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = fixtures::writeTestFile(dir.filePath("pose.json"), "{}");
    const QString large = fixtures::writeTestFile(dir.filePath("big.json"), "{\"a\": 1}");
    const QString fifo = fixtures::makeFifo(dir.filePath("pipe.json"));

    const struct {
        const char* what;
        QString path;
        QString result; // the bytes, or the reason
    } cases[] = {
        {"within the bound", small, QStringLiteral("{}")},
        {"over the bound", large, QStringLiteral("8 bytes is too large for a pose")},
        {"missing", dir.filePath("gone.json"), QStringLiteral("cannot read it: no such file")},
        {"FIFO", fifo, QStringLiteral("cannot read it: not a regular file but a FIFO")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString result;
        try {
            result = QString::fromUtf8(readSmallRegularFile(c.path, 4, QStringLiteral("a pose")));
        } catch (const QException& e) {
            result = e.message();
        }
        EXPECT_EQ(result, c.result);
    }
}

} // namespace
