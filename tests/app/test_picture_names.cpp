// Names of saved pictures and the reasons a name cannot be saved under.
#include "PictureNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The folder is dropped and the last suffix replaced, so /data/demo.lfs gives demo.png, while an
// empty path falls back to a fixed name.
TEST(PictureNames, DefaultNameFollowsTheLightFieldFile) {
    const struct {
        const char* file;
        const char* name;
    } cases[] = {
        {"/data/demo.lfs", "demo.png"},
        {"head.low.lfs", "head.low.png"}, // only the last suffix goes
        {"", "orbicon.png"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed path tells which row
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(PictureNames::defaultName(c.file), c.name) << c.file;
}

TEST(PictureNames, ScreenshotsAreTimeStampedAndNeverOverwrite) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir folder(dir.path());
    // Hour, minute and second are single digits, so the expected 090507 also checks the zero
    // padding.
    const QDateTime time(QDate(2026, 12, 18), QTime(9, 5, 7));
    const QString first = folder.filePath("orbicon-demo-20261218-090507.png");

    // Neither of these two calls finds a file in the folder, so both names come back without a
    // number.
    EXPECT_EQ(PictureNames::screenshotPath(folder, "/data/demo.lfs", time), first);
    EXPECT_EQ(PictureNames::screenshotPath(folder, "", time),
              folder.filePath("orbicon-view-20261218-090507.png"));
    // Two within one second: the second gets a number, and so on.
    for (const char* expected :
         {"orbicon-demo-20261218-090507-2.png", "orbicon-demo-20261218-090507-3.png"}) {
        // The first pass takes the plain name and expects -2 next; the second takes -2 and expects
        // -3.
        const QString taken = PictureNames::screenshotPath(folder, "demo.lfs", time);
        QFile file(taken);
        // Opening for writing creates the empty file that makes the name taken for the next call.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(PictureNames::screenshotPath(folder, "demo.lfs", time),
                  folder.filePath(expected));
    }
}

// Neither accepted name exists on disk, and view.JPG shows that the suffix's case does not matter.
TEST(PictureNames, SaveProblemNamesTheFileAndTheCause) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        QString name;
        QString problem; // empty: the name can be saved under
    } cases[] = {
        {dir.filePath("view.png"), ""},
        {dir.filePath("view.JPG"), ""},
        {dir.filePath("view"), "view: the name has no suffix; add .png or .jpg"},
        {dir.filePath("view.xyz"),
         "view.xyz: pictures cannot be written as .xyz; use .png or .jpg"},
        {dir.filePath("missing/view.png"),
         "view.png: the folder " + dir.filePath("missing") + " does not exist"},
        {"", "no file name given"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureNames::saveProblem(c.name), c.problem) << c.name.toStdString();
}

} // namespace
