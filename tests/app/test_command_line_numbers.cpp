// Every numeric option of orbicon refuses NaN, infinities and values out of its
// range with one line naming the option, and takes a good value.
#include "CommandLine.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <string>

namespace {

// Table-driven check of the command-line parser. Each row pairs an option with values it must
// refuse and one it must take. The refused values are parsed one at a time into fresh options,
// with stderr captured, while the good ones pile up in a single argument list. That list is parsed
// once at the end, so the options are also shown to work together.
struct NumberCase {
    const char* option;
    QStringList refused;
    const char* good;
};

TEST(CommandLineNumbers, RefuseNaNInfinityAndOutOfRangeNamingTheOption) {
    const NumberCase cases[] = {
        {"--benchmark", {"nan", "inf", "0", "1000001", "2.5"}, "10"},
        {"--size", {"nanxnan", "infx8", "0x8", "8x8193", "8"}, "64x32"},
        {"--yaw", {"nan", "inf", "-inf", "361", "1e300"}, "-120"},
        {"--pitch", {"nan", "inf", "-361", "1e308"}, "15.5"},
        {"--zoom", {"nan", "inf", "0", "-1", "51", "0.01"}, "2.2"},
        {"--pan", {"nan,0", "0,inf", "101,0", "0,-1e300", "0"}, "0,0.35"},
        {"--frame", {"nan", "inf", "-1", "1e9", "1.5"}, "2"},
        {"--weights",
         {"nan,0,0,0", "0,inf,0,0", "0,0,1.5,0", "0,0,0,-0.1", "1,1,1,1,1", ",1"},
         "1,0.5"},
        {"--fps", {"nan", "inf", "0", "241", "-24"}, "12"},
    };
    // --benchmark needs a FILE that exists; what it holds is read only later.
    QTemporaryFile file;
    // A QTemporaryFile has no file name until it is opened, so this must come before fileName() is
    // used.
    ASSERT_TRUE(file.open());
    QStringList good{"orbicon", file.fileName()};
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.option);
        for (const QString& value : c.refused) {
            SCOPED_TRACE(value.toStdString());
            OrbiconOptions options;
            // The capture must be closed by GetCapturedStderr before the next value starts
            // another, so no assertion that returns may stand between the two.
            testing::internal::CaptureStderr();
            const std::optional<int> exit = parseCommandLine(
                {"orbicon", QString::fromLatin1(c.option), value, file.fileName()}, &options);
            const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
            // An empty optional means parsing succeeded, so a wrongly accepted value fails here
            // too.
            EXPECT_EQ(exit, 1);
            const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // Stops the test on a mismatch, because lines[0] below needs an element.
            ASSERT_EQ(lines.size(), 1) << err.toStdString();
            EXPECT_TRUE(lines[0].startsWith(QStringLiteral("orbicon: ") + c.option))
                << lines[0].toStdString();
            EXPECT_TRUE(lines[0].contains(value)) << lines[0].toStdString();
        }
        good << QString::fromLatin1(c.option) << QString::fromLatin1(c.good);
    }
    // Every good value at once, each where it belongs.
    OrbiconOptions o;
    ASSERT_EQ(parseCommandLine(good, &o), std::nullopt);
    EXPECT_EQ(o.benchmarkFrames, 10);
    EXPECT_EQ(o.size, QSize(64, 32));
    EXPECT_EQ(o.yaw, -120);
    EXPECT_EQ(o.pitch, 15.5);
    // 2.2 has no exact binary form, so this exact comparison also fails if the value passes
    // through single precision.
    EXPECT_EQ(o.zoom, 2.2);
    EXPECT_EQ(o.pan, QPointF(0, 0.35));
    EXPECT_EQ(o.frame, 2);
    // Two weights were given for four places: "1,0.5" fills the first two and the rest must be 0.
    EXPECT_EQ(o.weights, (std::array<double, 4>{1, 0.5, 0, 0}));
    EXPECT_EQ(o.fps, 12.0);
}

} // namespace
