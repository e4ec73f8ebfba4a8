// lfkit compare --ssim: the figure of Ssim::compare on the pictures as written,
// the channels named, a threshold that decides the exit code, and pictures
// too small for the window refused in one line.
#include "OffscreenRun.h"
#include "Ssim.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

fixtures::ProgramRun runLfkit(const QStringList& arguments) {
    return fixtures::runOffscreen(QStringLiteral(LFKIT_PATH), arguments, 120000);
}

// A gradient with a bright square, and the same with the square moved and noise added.
QImage picture(int width, int height, int shift) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool square = x >= 8 + shift && x < 20 + shift && y >= 6 && y < 16;
            const int noise = shift ? (x * 7 + y * 13) % 9 : 0;
            image.setPixel(x, y,
                           square ? qRgb(230, 200 - noise, 40)
                                  : qRgb(4 * x + noise, 3 * y, 90 + (x ^ y) % 40));
        }
    return image;
}

TEST(LfkitCompareSsim, PrintsTheSsimOfThePicturesAndChecksItsThreshold) {
    QTemporaryDir dir;
    const QImage a = picture(40, 30, 0), b = picture(40, 30, 3);
    const QString pa = dir.filePath("a.png"), pb = dir.filePath("b.png");
    ASSERT_TRUE(a.save(pa) && b.save(pb));
    const double y = Ssim::compare(a, b, Ssim::Channels::Luminance);
    const double rgb = Ssim::compare(a, b, Ssim::Channels::PerChannel);
    ASSERT_NE(QString::number(y, 'f', 4), QString::number(rgb, 'f', 4));
    struct Case {
        const char* what;
        QStringList options;
        int exitCode;
        QString inOut, inErr;
    } cases[] = {
        {"luminance by default",
         {"--ssim"},
         0,
         QStringLiteral("  SSIM %1 (Y)\n").arg(y, 0, 'f', 4),
         ""},
        {"per channel",
         {"--ssim-rgb"},
         0,
         QStringLiteral("  SSIM %1 (RGB mean)\n").arg(rgb, 0, 'f', 4),
         ""},
        {"threshold met", {"--min-ssim", QString::number(y - 0.01)}, 0, "SSIM", ""},
        {"threshold missed",
         {"--ssim", "--min-ssim", "0.999"},
         1,
         QStringLiteral("  SSIM %1 (Y)").arg(y, 0, 'f', 4),
         QStringLiteral("lfkit compare: SSIM %1 is below the threshold 0.999\n").arg(y, 0, 'f', 4)},
        {"threshold out of range", {"--min-ssim", "2"}, 1, "", "--min-ssim"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = runLfkit(QStringList{"compare", pa, pb} + c.options);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(c.inOut)) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(c.inErr)) << run.err.toStdString();
    }
    // A picture with itself.
    const auto same = runLfkit({"compare", pa, pa, "--ssim"});
    EXPECT_TRUE(same.out.contains("SSIM 1.0000 (Y)")) << same.out.toStdString();
    // Without --ssim the line is as before.
    EXPECT_FALSE(runLfkit({"compare", pa, pb}).out.contains("SSIM"));
}

TEST(LfkitCompareSsim, RefusesPicturesSmallerThanTheWindow) {
    QTemporaryDir dir;
    const QString pa = dir.filePath("a.png"), pb = dir.filePath("b.png");
    ASSERT_TRUE(picture(40, 8, 0).save(pa) && picture(40, 8, 3).save(pb));
    const auto run = runLfkit({"compare", pa, pb, "--ssim"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, QString());
    // The last line: Qt may warn about its runtime folder before it.
    EXPECT_EQ(run.err.trimmed().split('\n').last().toStdString(),
              QStringLiteral("lfkit compare: %1: SSIM needs pictures of at least 11x11 pixels "
                             "(its window), not 40x8")
                  .arg(pb)
                  .toStdString());
    // PSNR alone still measures them.
    EXPECT_EQ(runLfkit({"compare", pa, pb}).exitCode, 0);
}

} // namespace
