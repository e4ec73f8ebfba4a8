// lfkit eval run as users run it, on a display: its figures are lfkit
// compare's on the pictures it writes, its picture of a pose is orbicon
// --render's, a camera's own lens is drawn as given, and bad input fails in
// one line before anything is written.
#include "ImageCompare.h"
#include "MadeLightFields.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out, err;
    // The last line of the error output (Qt may warn before it).
    QString lastErrorLine() const { return err.trimmed().split('\n').last(); }
};

ToolRun run(const char* program, const QStringList& arguments,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromUtf8(program), arguments);
    if (!process.waitForFinished(300000)) return {-1, {}, QStringLiteral("did not finish")};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

ToolRun lfkit(const QStringList& arguments) {
    return run(LFKIT_PATH, arguments);
}

// The figures of eval's table, by view: PSNR, object PSNR, SSIM, silhouette as printed.
std::map<QString, QStringList> tableRows(const QString& out) {
    std::map<QString, QStringList> rows;
    const QRegularExpression row(QStringLiteral("^(\\d{3}-\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+("
                                                "\\S+)\\s+\\d+\\s"),
                                 QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        rows[m.captured(1)] = {m.captured(2), m.captured(3), m.captured(4), m.captured(5)};
    }
    return rows;
}

class LfkitEval : public ::testing::Test {
protected:
    void SetUp() override {
        lightField = fixtures::madeLightField("demo3", "demo.lfs");
        ASSERT_FALSE(lightField.isEmpty());
    }
    QString lightField;
    QTemporaryDir dir;
};

TEST_F(LfkitEval, FiguresAreThoseOfCompareOnThePicturesItWrites) {
    struct Case {
        const char* name;
        QStringList options;
        const char* mask;     // --mask-background for compare
        const char* ssimFlag; // the SSIM compare measures
        int views;
    } cases[] = {
        {"novel", {"--novel", "3", "--size", "96x72"}, "0,0,0", "--ssim", 3},
        {"white",
         {"--novel", "2", "--background", "white", "--ssim-rgb", "--size", "64"},
         "1,1,1",
         "--ssim-rgb",
         2},
    };
    std::map<QString, QStringList> novelRows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pictures = dir.filePath(c.name);
        const QString json = dir.filePath(QStringLiteral("%1.json").arg(c.name));
        const QString csv = dir.filePath(QStringLiteral("%1.csv").arg(c.name));
        const ToolRun eval = lfkit(
            QStringList{"eval", lightField, "--pictures", pictures, "--json", json, "--csv", csv} +
            c.options);
        ASSERT_EQ(eval.exitCode, 0) << eval.err.toStdString();
        const auto rows = tableRows(eval.out);
        ASSERT_EQ(int(rows.size()), c.views) << eval.out.toStdString();
        for (const auto& [name, figures] : rows) {
            const ToolRun compare =
                lfkit({"compare", QDir(pictures).filePath(name + ".png"),
                       QDir(pictures).filePath(name + "-reference.png"), "--mask-background",
                       c.mask, "--min-silhouette", "0", c.ssimFlag});
            ASSERT_EQ(compare.exitCode, 0) << compare.err.toStdString();
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("^PSNR (\\S+) dB  non-background PSNR (\\S+) dB "
                                                  ".*silhouette (\\S+)  SSIM (\\S+) "))
                    .match(compare.out);
            ASSERT_TRUE(m.hasMatch()) << compare.out.toStdString();
            EXPECT_EQ(figures,
                      (QStringList{m.captured(1), m.captured(2), m.captured(4), m.captured(3)}))
                << name.toStdString() << ": " << compare.out.toStdString();
            EXPECT_GT(figures[0].toDouble(), 20.0); // a real picture of the object
        }
        // JSON and CSV: each view and the mean of the views.
        QFile jsonFile(json);
        ASSERT_TRUE(jsonFile.open(QIODevice::ReadOnly));
        const QJsonObject root = QJsonDocument::fromJson(jsonFile.readAll()).object();
        const QJsonArray views = root.value("views").toArray();
        ASSERT_EQ(views.size(), c.views);
        double sum = 0;
        for (const QJsonValue& v : views)
            sum += v.toObject().value("ssim").toDouble();
        EXPECT_NEAR(root.value("mean").toObject().value("ssim").toDouble(), sum / c.views, 1e-12);
        QFile csvFile(csv);
        ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(csvFile.readAll()).trimmed().split('\n');
        ASSERT_EQ(lines.size(), c.views + 2);
        EXPECT_TRUE(lines.last().startsWith("mean,"));
        if (QByteArray(c.name) == "novel") novelRows = rows;
    }
    // The views again, from the poses file it wrote: the same matrices in the NeRF
    // family's form, against the pictures as references, give the same figures.
    const ToolRun again =
        lfkit({"eval", lightField, "--poses", dir.filePath("novel/transforms_eval.json")});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    const auto rows = tableRows(again.out);
    ASSERT_EQ(rows.size(), novelRows.size());
    auto expected = novelRows.begin();
    for (const auto& [name, figures] : rows) {
        EXPECT_EQ(name, QStringLiteral("%1-%2-reference").arg(name.left(3), expected->first));
        EXPECT_EQ(figures, expected->second) << name.toStdString();
        ++expected;
    }
}

TEST_F(LfkitEval, ItsPictureOfAPoseIsOrbiconsRenderOfThatPose) {
    struct Case {
        const char* name;
        QStringList level;
    } cases[] = {{"finest", {}}, {"level1", {"--level", "1"}}, {"auto", {"--level", "auto"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pictures = dir.filePath(c.name);
        const ToolRun eval = lfkit(QStringList{"eval", lightField, "--novel", "2", "--size",
                                               "96x72", "--pictures", pictures} +
                                   c.level);
        ASSERT_EQ(eval.exitCode, 0) << eval.err.toStdString();
        for (const char* view : {"000-novel-000", "001-novel-001"}) {
            const QString out = dir.filePath(QStringLiteral("%1-%2-orbicon.png").arg(c.name, view));
            const ToolRun render =
                run(ORBICON_PATH,
                    QStringList{"--render", out, "--size", "96x72", "--camera-in",
                                QDir(pictures).filePath(QStringLiteral("%1-camera.json").arg(view)),
                                lightField} +
                        c.level);
            ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
            const QImage viewer(out);
            const QImage evaluated(QDir(pictures).filePath(QStringLiteral("%1.png").arg(view)));
            ASSERT_EQ(viewer.size(), QSize(96, 72));
            const ImageComparison f = ImageCompare::compare(viewer, evaluated);
            EXPECT_EQ(f.maxDifference, 0) << view << ": PSNR " << f.psnr << " dB";
        }
    }
}

// A camera of another tool: a narrow lens with its principal point off the
// centre, looking at the object from the side. Drawn with other matrices
// than the truth is traced with, the silhouettes would part.
TEST_F(LfkitEval, APoseKeepsItsOwnLens) {
    const QString poses = dir.filePath("poses.json");
    QFile file(poses);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Camera at (2.4, 0, 0) looking down −x (its z axis along +x), y up.
    file.write(R"({"fl_x": 190, "fl_y": 180, "cx": 70, "cy": 52, "w": 128, "h": 96, "frames": [
        {"transform_matrix": [[0,0,1,2.4],[0,1,0,0],[-1,0,0,0],[0,0,0,1]]},
        {"transform_matrix": [[1,0,0,0],[0,0,1,2.2],[0,-1,0,0],[0,0,0,1]], "cx": 60}]})");
    file.close();
    const ToolRun eval = lfkit({"eval", lightField, "--poses", poses});
    ASSERT_EQ(eval.exitCode, 0) << eval.err.toStdString();
    const auto rows = tableRows(eval.out);
    ASSERT_EQ(rows.size(), 2u) << eval.out.toStdString();
    for (const auto& [name, figures] : rows) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_GT(figures[1].toDouble(), 20.0); // object PSNR
        EXPECT_GT(figures[3].toDouble(), 0.97); // silhouette agreement
    }
}

// The held-out split of an export puts the eye on a captured camera, on the
// camera sphere within rounding, or just inside it: the ray caster must see
// through the triangle at or behind the eye, and give back that camera's own
// picture. Before, these views came out black.
TEST_F(LfkitEval, AViewFromACapturedCamerasPlaceIsThatCamerasPicture) {
    const QString nerf = dir.filePath("nerf");
    const ToolRun exported = lfkit({"export", lightField, "--format", "nerf", "--holdout", "97",
                                    "--depth", "none", "-o", nerf});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    QFile test(nerf + "/transforms_test.json");
    ASSERT_TRUE(test.open(QIODevice::ReadOnly));
    QJsonObject poses = QJsonDocument::fromJson(test.readAll()).object();
    test.close();
    // Each held-out camera as exported, and moved 1e-4 in and out along its direction.
    QJsonArray frames;
    for (const QJsonValue frame : poses["frames"].toArray()) {
        for (double scale : {1.0, 0.9999, 1.0001}) {
            QJsonObject moved = frame.toObject();
            QJsonArray rows = moved["transform_matrix"].toArray();
            for (int r = 0; r < 3; ++r) {
                QJsonArray row = rows[r].toArray();
                row[3] = row[3].toDouble() * scale;
                rows[r] = row;
            }
            moved["transform_matrix"] = rows;
            frames.append(moved);
        }
    }
    ASSERT_GE(frames.size(), 6);
    poses["frames"] = frames;
    QFile movedFile(nerf + "/moved.json");
    ASSERT_TRUE(movedFile.open(QIODevice::WriteOnly));
    movedFile.write(QJsonDocument(poses).toJson());
    movedFile.close();
    const ToolRun eval = lfkit({"eval", lightField, "--poses", nerf + "/moved.json"});
    ASSERT_EQ(eval.exitCode, 0) << eval.err.toStdString();
    const auto rows = tableRows(eval.out);
    ASSERT_EQ(rows.size(), size_t(frames.size())) << eval.out.toStdString();
    for (const auto& [name, figures] : rows) {
        SCOPED_TRACE(name.toStdString());
        const double objectPsnr = figures[1] == "inf" ? INFINITY : figures[1].toDouble();
        EXPECT_GT(objectPsnr, 30.0);            // the camera's own picture, or nearly
        EXPECT_GT(figures[3].toDouble(), 0.99); // silhouette agreement
    }
}

TEST_F(LfkitEval, BadInputFailsInOneLineAndWritesNothing) {
    const QString poses = dir.filePath("missing-keys.json");
    QFile file(poses);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        R"({"w": 64, "h": 64, "frames": [{"transform_matrix": [[1,0,0,0],[0,1,0,0],[0,0,1,3],[0,0,0,1]]}]})");
    file.close();
    QImage small(32, 32, QImage::Format_RGB32);
    small.fill(Qt::black);
    ASSERT_TRUE(small.save(dir.filePath("small.png")));
    const QString wrongSize = dir.filePath("wrong-size.json");
    QFile sized(wrongSize);
    ASSERT_TRUE(sized.open(QIODevice::WriteOnly));
    sized.write(
        R"({"fl_x": 60, "w": 64, "h": 64, "frames": [{"file_path": "small.png", "transform_matrix": [[1,0,0,0],[0,1,0,0],[0,0,1,3],[0,0,0,1]]}]})");
    sized.close();
    // The light field without the scene document beside it: no record of its making.
    const QString alone = dir.filePath("alone.lfs");
    ASSERT_TRUE(QFile::link(lightField, alone));

    struct Case {
        const char* name;
        QStringList arguments;
        QString message; // the last line of the error output starts with it
    } cases[] = {
        {"missing keys",
         {lightField, "--poses", poses},
         QStringLiteral("lfkit eval: %1: frame 0: no focal length").arg(poses)},
        {"picture of another size",
         {lightField, "--poses", wrongSize},
         QStringLiteral("lfkit eval: %1: frame 0: the picture %2 is 32x32, the view 64x64")
             .arg(wrongSize, dir.filePath("small.png"))},
        {"no record",
         {alone, "--novel", "2"},
         QStringLiteral("lfkit eval: --novel: %1: no capture record").arg(alone)},
        {"no such set",
         {lightField, "--novel", "1", "--set", "3"},
         "lfkit eval: --set: the light field has only image set 0, not 3"},
        {"no such level",
         {lightField, "--novel", "1", "--level", "7"},
         "lfkit eval: --level: the light field has levels 0 to 3, not 7"},
        {"both pose sources",
         {lightField, "--novel", "1", "--poses", poses},
         "lfkit eval: give --poses FILE.json or --novel N"},
        {"missing light field",
         {dir.filePath("none.lfs"), "--novel", "1"},
         QStringLiteral("lfkit eval: %1: no such file").arg(dir.filePath("none.lfs"))},
        {"json over the poses",
         {lightField, "--poses", poses, "--json", poses},
         QStringLiteral("lfkit eval: %1: is an input").arg(poses)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString json = dir.filePath("out.json");
        const QString pictures = dir.filePath("pictures");
        const ToolRun eval =
            lfkit(QStringList{"eval"} + c.arguments + QStringList{"--pictures", pictures} +
                  (c.arguments.contains("--json") ? QStringList{} : QStringList{"--json", json}));
        EXPECT_EQ(eval.exitCode, 1);
        EXPECT_TRUE(eval.lastErrorLine().startsWith(c.message)) << eval.err.toStdString();
        EXPECT_FALSE(QFile::exists(json));
        EXPECT_FALSE(QFile::exists(pictures));
        QDir(pictures).removeRecursively(); // the next case starts without it
    }

    // Without a display it says what it needs, and other commands still run.
    QProcessEnvironment headless = QProcessEnvironment::systemEnvironment();
    headless.remove("DISPLAY");
    headless.insert("QT_QPA_PLATFORM", "offscreen");
    const ToolRun noDisplay = run(LFKIT_PATH, {"eval", lightField, "--novel", "1"}, headless);
    EXPECT_EQ(noDisplay.exitCode, 1);
    EXPECT_TRUE(noDisplay.lastErrorLine().startsWith("lfkit eval: no OpenGL context"));
    EXPECT_TRUE(noDisplay.lastErrorLine().contains("scripts/with-display"));
    EXPECT_EQ(run(LFKIT_PATH, {"info", lightField}, headless).exitCode, 0);
}

} // namespace
