// Where many-view renderings go, without GL: frame patterns and their
// numbered names, and the quilt's tile order and file name.
#include "FramePattern.h"
#include "FrameSequence.h"
#include "QException.h"
#include "Quilt.h"

#include <gtest/gtest.h>

namespace {

// Compares tables of inputs with the file names or refusals they must give, first for printf-like
// frame patterns and then for quilt layouts and suffixes. In between, the quilt's arithmetic is
// checked: picture size, tile corners and the viewing angle of each view. The tests share no state
// and can run in any order.
TEST(FramePattern, NamesFramesLikePrintf) {
    const struct {
        const char* pattern;
        long frame;
        const char* expected;
    } cases[] = {
        {"frames/%03d.png", 7, "frames/007.png"},
        {"frames/%03d.png", 1234, "frames/1234.png"},
        {"spin-%d.png", 42, "spin-42.png"},
        {"%4d.png", 5, "   5.png"},
        {"100%%-%02d%%.png", 3, "100%-03%.png"},
        {"dir%%1/%d.png", 2, "dir%1/2.png"}, // a Qt place marker is taken as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FramePattern(QString::fromUtf8(c.pattern)).fileName(c.frame),
                  QString::fromUtf8(c.expected));
    }
}

TEST(FramePattern, RefusesAnythingButOneFrameNumber) {
    const struct {
        const char* pattern;
        const char* problem;
    } cases[] = {
        {"frame.png", "exactly one frame number"}, {"%d-%d.png", "exactly one frame number"},
        {"100%%.png", "exactly one frame number"}, {"%s.png", "only %d, %Nd or %0Nd"},
        {"%03x.png", "only %d, %Nd or %0Nd"},      {"%012d.png", "only %d, %Nd or %0Nd"},
        {"%-3d.png", "only %d, %Nd or %0Nd"},      {"frame%", "only %d, %Nd or %0Nd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // problem() returns the message without throwing, while the constructor throws for the
        // same pattern; FrameSequence must refuse it too.
        const auto problem = FramePattern::problem(QString::fromUtf8(c.pattern));
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->contains(QString::fromUtf8(c.problem))) << qPrintable(*problem);
        EXPECT_THROW(FramePattern(QString::fromUtf8(c.pattern)), QException);
        EXPECT_TRUE(FrameSequence::problem(QString::fromUtf8(c.pattern)));
    }
}

TEST(Quilt, ViewsRunLeftToRightFromTheBottomLeftTile) {
    const Quilt quilt(3, 2);
    const QSize tile(64, 48);
    EXPECT_EQ(quilt.pictureSize(tile), QSize(192, 96));
    // y grows downwards, so views 0 to 2 lie in the bottom row at y = 48 and view 3 starts the top
    // row at y = 0.
    const QPoint corners[] = {{0, 48}, {64, 48}, {128, 48}, {0, 0}, {64, 0}, {128, 0}};
    for (int view = 0; view < 6; ++view) {
        EXPECT_EQ(quilt.tileCorner(view, tile), corners[view]) << "view " << view;
        // Six views have five gaps, so a cone of 40 degrees gives steps of 8, from -20 for view 0
        // to +20 for view 5.
        EXPECT_DOUBLE_EQ(quilt.eyeDegrees(view, 40), -20 + 8 * view) << "view " << view;
    }
    // A single view has no gap to divide the cone by; it looks from the middle.
    EXPECT_EQ(Quilt(1, 1).eyeDegrees(0, 40), 0);
}

TEST(Quilt, ParsesItsLayoutAndNamesItsFile) {
    ASSERT_TRUE(Quilt::parse("8x6"));
    EXPECT_EQ(Quilt::parse("8X6")->views(), 48);
    for (const char* bad : {"8", "8x", "x6", "0x6", "8x-1", "65x1", "8x6x2", "axb"})
        EXPECT_FALSE(Quilt::parse(QString::fromUtf8(bad))) << bad;
    const struct {
        const char* name;
        QSize tile;
        const char* expected;
    } cases[] = {
        {"out.png", {384, 512}, "out_qs8x6a0.75.png"},
        {"dir.v2/out.png", {1920, 1080}, "dir.v2/out_qs8x6a1.78.png"},
        {"out.png", {512, 512}, "out_qs8x6a1.png"},
        {"out.png", {300, 200}, "out_qs8x6a1.5.png"},
        {"out", {512, 512}, "out_qs8x6a1"},
    };
    // The number after "a" is the tile's width over its height: 1920 / 1080 = 1.777... becomes
    // 1.78, and 512 / 512 becomes 1 without decimals. The dot in "dir.v2" must not be taken for
    // the start of a suffix.
    for (const auto& c : cases)
        EXPECT_EQ(Quilt(8, 6).withSuffix(QString::fromUtf8(c.name), c.tile),
                  QString::fromUtf8(c.expected));
}

} // namespace
