// Naming why a light field file cannot be read, from its headers alone.
#include "HostileLightFields.h"
#include "LightFieldFileCheck.h"
#include "LightFieldFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using fixtures::SetSpec;

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return file.fileName();
}

QString number(qlonglong n) {
    return QLocale(QLocale::English).toString(n);
}

TEST(LightFieldFileCheck, NamesTheCauseOfEachBrokenFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two sets of RGB 8 × 8 images on four cameras: 4 × 192 bytes of images each.
    const SetSpec rgb{3, 8, 8, 1, 16};
    const QByteArray two = fixtures::bytesOf(*fixtures::makeLightField(4, {rgb, rgb}));
    const QByteArray one = fixtures::bytesOf(*fixtures::makeLightField(4, {rgb}));
    const qlonglong oneImages = one.size() - 16; // where the background begins

    // The set's header claiming images of 2^32 − 1 pixels a side: more bytes than
    // 64 bits count, which the check once wrapped into an end before the file's.
    QByteArray huge = one;
    const int setHeader = huge.indexOf(QByteArray("\x03\x08\0\0\0\x08\0\0\0", 9));
    ASSERT_GE(setHeader, 0);
    huge.replace(setHeader + 1, 8, QByteArray(8, '\xff'));

    struct Case {
        const char* what;
        QByteArray bytes;
        std::optional<QString> problem;
    };
    const Case cases[] = {
        {"complete, one set", one, std::nullopt},
        {"complete, two sets", two, std::nullopt},
        {"empty", QByteArray(), QStringLiteral("the file is empty")},
        {"text", QByteArray("These are my notes about the demo.\n"),
         QStringLiteral("not a light field file")},
        {"binary of another kind", QByteArray("\x07garbage", 8),
         QStringLiteral("not a light field file")},
        {"cut in the headers", one.left(20),
         QStringLiteral("the file ends at byte 20 in its headers")},
        {"cut in the images of the last set", one.left(int(oneImages - 100)),
         QStringLiteral("the file ends at byte %1 of %2")
             .arg(number(oneImages - 100), number(one.size()))},
        {"cut before the background", one.left(int(oneImages + 3)),
         QStringLiteral("the file ends at byte %1 of %2")
             .arg(number(oneImages + 3), number(one.size()))},
        // The later set's header is missing: the size is a lower bound.
        {"cut in the images of the first of two sets", two.left(400),
         QStringLiteral("the file ends at byte 400 of at least %1")
             .arg(number(two.size() - 16 - (two.size() - one.size())))},
        {"claiming more than 2^63 bytes", huge,
         QStringLiteral("the file ends at byte %1 of at least 9,223,372,036,854,775,807")
             .arg(number(huge.size()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lightFieldFileProblem(writeFile(dir, "field.lfs", c.bytes)), c.problem);
    }
}

TEST(LightFieldFileCheck, NamesEmptyImagesThatOutnumberTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr uint32_t cameras = 64, sets = 100;
    const QByteArray bytes = fixtures::emptyImagesLightField(cameras, sets);
    // Each camera of each set counts as a byte: the first set past the file's size.
    const qlonglong refusedSet = bytes.size() / cameras + 1;
    EXPECT_EQ(lightFieldFileProblem(writeFile(dir, "empty.lfs", bytes)),
              QStringLiteral("its image sets claim more images than its %1 bytes can hold "
                             "(set %2 of %3, %4 cameras)")
                  .arg(number(bytes.size()), number(refusedSet), number(sets), number(cameras)));
}

TEST(LightFieldFileCheck, NamesMissingFilesFoldersAndFifos) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(lightFieldFileProblem(dir.filePath("gone.lfs")),
              QStringLiteral("the file does not exist"));
    EXPECT_EQ(lightFieldFileProblem(dir.path()),
              QStringLiteral("a folder, not a light field file"));
    // A FIFO with no writer would block the open; it is refused unopened.
    EXPECT_EQ(lightFieldFileProblem(fixtures::makeFifo(dir.filePath("pipe.lfs"))),
              QStringLiteral("not a regular file but a FIFO"));
}

} // namespace
