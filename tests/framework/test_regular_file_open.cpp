// Opening files for reading only when they are regular files: what else is
// refused, and that nothing blocks on the way.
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
        {"FIFO without a writer", fifo, QStringLiteral("not a regular file")},
        {"character device", QStringLiteral("/dev/zero"), QStringLiteral("not a regular file")},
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

} // namespace
