// Every numeric option of every lfkit command refuses NaN, infinities and values
// out of its range with one line naming the option, and takes a good value.
#include "OffscreenRun.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

fixtures::ProgramRun lfkit(const QStringList& arguments) {
    return fixtures::runOffscreen(QStringLiteral(LFKIT_PATH), arguments, 120000);
}

QStringList inDir(QStringList arguments, const QString& dir) {
    for (QString& a : arguments)
        a.replace(QStringLiteral("DIR"), dir);
    return arguments;
}

// A command, the arguments it needs besides the option, and for each of its
// numeric options the values it must refuse.
struct OptionCase {
    const char* option;
    QStringList refused;
};
struct CommandCase {
    const char* command;
    QStringList base;
    QStringList good; // every option of `options` at a good value
    std::vector<OptionCase> options;
};

class LfkitNumbers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile camera(dir.filePath("cam.json"));
        ASSERT_TRUE(camera.open(QIODevice::WriteOnly));
        camera.write(R"({"modelview": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,-3,1],
                     "projection": [2,0,0,0, 0,2,0,0, 0,0,-1.0202,-1, 0,0,-0.20202,0],
                     "width": 8, "height": 8})");
    }
    QTemporaryDir dir;
};

TEST_F(LfkitNumbers, RefuseNaNInfinityAndOutOfRangeNamingTheOption) {
    // In this order: make writes the light field that extract reads, reference
    // the picture that compare reads.
    const CommandCase commands[] = {
        {"make",
         {"--demo", "-o", "DIR/a.lfs"},
         {"--subdivisions", "0",   "--size",      "8x6", "--format",     "39",
          "--sets",         "2",   "--turntable", "-90", "--background", "0.5,0.25,0,1",
          "--radius",       "0.5", "--threads",   "2",   "--samples",    "1",
          "--cameras",      "0:11"},
         {{"--subdivisions", {"nan", "inf", "5", "-1"}},
          {"--size", {"nan", "inf", "8193", "8xnan", "0"}},
          {"--format", {"nan", "inf", "36", "256"}},
          {"--sets", {"nan", "inf", "0", "10001"}},
          {"--turntable", {"nan", "inf", "-inf", "361", "1e300"}},
          {"--background", {"nan,0,0,1", "0,inf,0", "0,0,1.5", "-0.1,0,0"}},
          {"--radius", {"nan", "inf", "0.8", "0", "-1"}},
          {"--threads", {"nan", "inf", "1025", "-1"}},
          {"--samples", {"nan", "inf", "0", "17"}},
          {"--cameras", {"nan:3", "0:inf", "0:12", "5:2"}}}},
        {"extract",
         {"DIR/a.lfs", "-o", "DIR/e.png"},
         {"--set", "1", "--camera", "11"},
         {{"--set", {"nan", "inf", "-1", "2"}}, {"--camera", {"nan", "inf", "-1", "12"}}}},
        {"reference",
         {"--demo", "--camera", "DIR/cam.json", "-o", "DIR/r.png"},
         {"--size", "8x8", "--background", "0,0,0", "--radius", "0.5", "--turn", "45", "--samples",
          "1"},
         {{"--size", {"nan", "inf", "0x8", "8x8193"}},
          {"--background", {"nan,0,0", "inf,0,0", "0,2,0"}},
          {"--radius", {"nan", "inf", "0.71"}},
          {"--turn", {"nan", "inf", "-inf", "1e300"}},
          {"--samples", {"nan", "inf", "0", "17"}}}},
        {"compare",
         {"DIR/r.png", "DIR/r.png", "--mask-background", "0,0,0"},
         {"--mask-tolerance", "2", "--min-psnr", "10", "--min-object-psnr", "10",
          "--min-silhouette", "0.5", "--max-holes", "0"},
         {{"--mask-background", {"nan,0,0", "0,inf,0", "0,0,1.01"}},
          {"--mask-tolerance", {"nan", "inf", "-1", "256"}},
          {"--min-psnr", {"nan", "inf", "-1", "1001"}},
          {"--min-object-psnr", {"nan", "-inf", "-0.5", "1e9"}},
          {"--min-silhouette", {"nan", "inf", "-0.01", "1.01"}},
          {"--max-holes", {"nan", "inf", "-1", "1.5"}}}},
    };
    for (const CommandCase& c : commands) {
        SCOPED_TRACE(c.command);
        const QString command = QString::fromLatin1(c.command);
        const QStringList base = QStringList{command} + inDir(c.base, dir.path());
        for (const OptionCase& o : c.options)
            for (const QString& value : o.refused) {
                SCOPED_TRACE(std::string(o.option) + " " + value.toStdString());
                // The good values first, so that only the one bad value is wrong.
                const auto run = lfkit(base + c.good + QStringList{o.option, value});
                EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
                // The toolkit may warn of its own before (QStandardPaths).
                const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                              .filter(QRegularExpression("^lfkit "));
                ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
                EXPECT_TRUE(lines[0].startsWith("lfkit " + command + ": "))
                    << lines[0].toStdString();
                EXPECT_TRUE(lines[0].contains(QLatin1String(o.option))) << lines[0].toStdString();
            }
        const auto run = lfkit(base + c.good);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    // What the good values asked for is what was made.
    const QImage extracted(dir.filePath("e.png"));
    EXPECT_EQ(extracted.size(), QSize(8, 6));
    EXPECT_EQ(QImage(dir.filePath("r.png")).size(), QSize(8, 8));
}

} // namespace
