// Every numeric option of orbicon refuses NaN, infinities and values out of its
// range with one line naming the option, and takes a good value.
#include "CommandLine.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct NumberCase {
    const char* option;
    QStringList refused;
    const char* good;
    std::function<bool(const OrbiconOptions&)> tookGood;
};

TEST(CommandLineNumbers, RefuseNaNInfinityAndOutOfRangeNamingTheOption) {
    const NumberCase cases[] = {
        {"--benchmark",
         {"nan", "inf", "0", "1000001", "2.5"},
         "10",
         [](const OrbiconOptions& o) { return o.benchmarkFrames == 10; }},
        {"--size",
         {"nanxnan", "infx8", "0x8", "8x8193", "8"},
         "64x32",
         [](const OrbiconOptions& o) { return o.size == QSize(64, 32) && o.sizeGiven; }},
        {"--yaw",
         {"nan", "inf", "-inf", "361", "1e300"},
         "-120",
         [](const OrbiconOptions& o) { return o.yaw == -120; }},
        {"--pitch",
         {"nan", "inf", "-361", "1e308"},
         "15.5",
         [](const OrbiconOptions& o) { return o.pitch == 15.5; }},
        {"--zoom",
         {"nan", "inf", "0", "-1", "51", "0.01"},
         "2.2",
         [](const OrbiconOptions& o) { return o.zoom == 2.2; }},
        {"--pan",
         {"nan,0", "0,inf", "101,0", "0,-1e300", "0"},
         "0,0.35",
         [](const OrbiconOptions& o) { return o.pan == QPointF(0, 0.35); }},
        {"--frame",
         {"nan", "inf", "-1", "1e9", "1.5"},
         "2",
         [](const OrbiconOptions& o) { return o.frame == 2; }},
        {"--weights",
         {"nan,0,0,0", "0,inf,0,0", "0,0,1.5,0", "0,0,0,-0.1", "1,1,1"},
         "1,0.5,0,0",
         [](const OrbiconOptions& o) {
             return o.weights == std::array<double, 4>{1, 0.5, 0, 0};
         }},
        {"--fps",
         {"nan", "inf", "0", "241", "-24"},
         "12",
         [](const OrbiconOptions& o) { return o.fps == 12.0; }},
    };
    // --benchmark needs a FILE that exists; what it holds is read only later.
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    const auto arguments = [&file](const char* option, const QString& value) {
        return QStringList{"orbicon", QString::fromLatin1(option), value, file.fileName()};
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.option);
        for (const QString& value : c.refused) {
            SCOPED_TRACE(value.toStdString());
            OrbiconOptions options;
            testing::internal::CaptureStderr();
            const std::optional<int> exit = parseCommandLine(arguments(c.option, value), &options);
            const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
            EXPECT_EQ(exit, 1);
            const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_EQ(lines.size(), 1) << err.toStdString();
            EXPECT_TRUE(lines[0].startsWith(QStringLiteral("orbicon: ") + c.option))
                << lines[0].toStdString();
            EXPECT_TRUE(lines[0].contains(value)) << lines[0].toStdString();
        }
        OrbiconOptions options;
        EXPECT_EQ(parseCommandLine(arguments(c.option, c.good), &options), std::nullopt);
        EXPECT_TRUE(c.tookGood(options));
    }
}

} // namespace
