// Anti-aliased views (orbicon --samples 3 at every pixel, --edge-samples 3 at
// silhouettes and depth edges only) against the plain view, all
// measured against the picture traced straight from the model (lfkit
// reference, 4 × 4 rays a pixel): over all pixels, on the outline (pixels
// within one of the truth's silhouette, where a plain view stair-steps) and in
// a slow turn, where a stair-stepped edge crawls and changes more pixels from
// frame to frame than the truth's edge does. The duck (642 cameras, 128 px)
// and the demo scene.
#include "MadeLightFields.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kSize = 160;
const char* const kDuck = "/usr/share/assimp/models/Collada/duck_triangulate.dae";

bool run(const char* program, const QStringList& arguments, QString* err = nullptr) {
    QProcess process;
    process.start(QString::fromUtf8(program), arguments);
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (err) *err = QString::fromLocal8Bit(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int maxChannelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

struct Errors {
    double psnr = 0;         // over all pixels
    double outlineShare = 0; // of the squared error, on the outline
    double outlineMse = 0;   // mean squared error a channel on the outline
};

// The view against the truth (background black). Outline: the pixels whose
// 3 × 3 neighbourhood in the truth holds both background and object.
Errors errors(const QImage& viewImage, const QImage& truthImage) {
    const QImage view = viewImage.convertToFormat(QImage::Format_RGB32);
    const QImage truth = truthImage.convertToFormat(QImage::Format_RGB32);
    const auto background = [&](int x, int y) { return (truth.pixel(x, y) & 0xffffff) == 0; };
    double total = 0, outline = 0;
    int outlinePixels = 0;
    for (int y = 0; y < truth.height(); ++y)
        for (int x = 0; x < truth.width(); ++x) {
            const QRgb a = view.pixel(x, y), b = truth.pixel(x, y);
            const double e = std::pow(qRed(a) - qRed(b), 2) + std::pow(qGreen(a) - qGreen(b), 2) +
                             std::pow(qBlue(a) - qBlue(b), 2);
            bool sawBackground = false, sawObject = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u < 0 || v < 0 || u >= truth.width() || v >= truth.height()) continue;
                    (background(u, v) ? sawBackground : sawObject) = true;
                }
            total += e;
            if (sawBackground && sawObject) {
                outline += e;
                ++outlinePixels;
            }
        }
    Errors r;
    const double mse = total / (3.0 * truth.width() * truth.height());
    r.psnr = 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
    r.outlineShare = outline / std::max(total, 1e-12);
    r.outlineMse = outline / (3.0 * std::max(outlinePixels, 1));
    return r;
}

// Pixels of which some channel moved by more than 8 from one frame to the next.
long changedPixels(const QImage& a, const QImage& b) {
    long changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (maxChannelDifference(a.pixel(x, y), b.pixel(x, y)) > 8) ++changed;
    return changed;
}

struct Model {
    const char* name;
    const char* fixture;
    const char* file;
    QStringList reference; // lfkit reference's model
};

class AntiAliasing : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

    QString lightField(const Model& m) {
        const QString made = fixtures::madeLightField(m.fixture, m.file);
        if (made.isEmpty()) ADD_FAILURE() << m.fixture << " was not made";
        return made;
    }
};

const Model kModels[] = {
    {"duck", "duck", "duck.lfs", {QString::fromUtf8(kDuck)}},
    {"demo", "demo3", "demo.lfs", {QStringLiteral("--demo")}},
};

TEST_F(AntiAliasing, RaisesPsnrAndSmoothsTheOutlineAtEveryPose) {
    const struct { double yaw, pitch; } poses[] = {{0, 0}, {40, 20}, {-70, -15}, {150, 30}};
    std::printf(
        "model pose        PSNR plain / 3x3 / edges 3x3 / edges 2x2   outline share plain / "
        "3x3 / edges 3x3   outline MSE plain / 3x3 / edges 3x3   edges against 3x3\n");
    for (const Model& m : kModels) {
        const QString lf = lightField(m);
        if (lf.isEmpty()) continue;
        for (const auto& pose : poses) {
            const QString at =
                QStringLiteral("%1 yaw %2 pitch %3").arg(m.name).arg(pose.yaw).arg(pose.pitch);
            SCOPED_TRACE(qPrintable(at));
            const QStringList view{"--size",  QStringLiteral("%1x%1").arg(kSize),
                                   "--yaw",   QString::number(pose.yaw),
                                   "--pitch", QString::number(pose.pitch)};
            QString err;
            ASSERT_TRUE(
                run(ORBICON_PATH,
                    QStringList{"--render", path("plain.png"), "--camera-out", path("cam.json")} +
                        view + QStringList{lf},
                    &err))
                << qPrintable(err);
            ASSERT_TRUE(run(ORBICON_PATH,
                            QStringList{"--render", path("aa.png"), "--samples", "3"} + view +
                                QStringList{lf},
                            &err))
                << qPrintable(err);
            ASSERT_TRUE(run(ORBICON_PATH,
                            QStringList{"--render", path("edges.png"), "--edge-samples", "3"} +
                                view + QStringList{lf},
                            &err))
                << qPrintable(err);
            ASSERT_TRUE(run(ORBICON_PATH,
                            QStringList{"--render", path("edges2.png"), "--edge-samples", "2"} +
                                view + QStringList{lf},
                            &err))
                << qPrintable(err);
            ASSERT_TRUE(run(
                LFKIT_PATH,
                QStringList{"reference", "--camera", path("cam.json"), "-o", path("truth.png")} +
                    m.reference,
                &err))
                << qPrintable(err);
            const QImage truth(path("truth.png"));
            const Errors plain = errors(QImage(path("plain.png")), truth);
            const Errors aa = errors(QImage(path("aa.png")), truth);
            const Errors edges = errors(QImage(path("edges.png")), truth);
            const Errors edges2 = errors(QImage(path("edges2.png")), truth); // the window's
            // The edges' picture against the one sampled everywhere: they differ
            // only where an edge pixel's samples fall inside a capture texel.
            const double againstEverywhere =
                errors(QImage(path("edges.png")), QImage(path("aa.png"))).psnr;
            std::printf(
                "%-22s %6.2f / %6.2f / %6.2f / %6.2f dB   %5.1f / %5.1f / %5.1f %%   %7.1f / "
                "%7.1f / %7.1f   %6.2f dB\n",
                qPrintable(at), plain.psnr, aa.psnr, edges.psnr, edges2.psnr,
                100 * plain.outlineShare, 100 * aa.outlineShare, 100 * edges.outlineShare,
                plain.outlineMse, aa.outlineMse, edges.outlineMse, againstEverywhere);
            for (const Errors& e : {aa, edges, edges2}) {
                EXPECT_GT(e.psnr, plain.psnr + 0.15);
                EXPECT_LT(e.outlineMse, 0.9 * plain.outlineMse);
                EXPECT_LT(e.outlineShare, plain.outlineShare);
            }
            EXPECT_GT(againstEverywhere, 42.0);
        }
    }
}

// A turn of 1° a frame for 30 frames: the frames' changed pixels against the
// truth's turn, in sum (the crawl ratio), printed for both views.
TEST_F(AntiAliasing, ASlowTurnChangesAboutAsManyPixelsAsTheTruths) {
    const Model& m = kModels[0];
    const QString lf = lightField(m);
    if (lf.isEmpty()) return;
    constexpr int kFrames = 30;
    constexpr double kStartYaw = 30;
    // Yaw about the vertical, as --yaw turns the view; the truth turns the model by as much.
    const auto pose = [](double yaw) {
        const double half = yaw * M_PI / 360.0;
        return QJsonObject{{"rotation", QJsonArray{std::cos(half), 0, std::sin(half), 0}},
                           {"zoom", 1.5},
                           {"pan", QJsonArray{0, 0}}};
    };
    QFile pathFile(path("turn.json"));
    ASSERT_TRUE(pathFile.open(QIODevice::WriteOnly));
    pathFile.write(
        QJsonDocument(QJsonArray{QJsonObject{{"time", 0}, {"camera", pose(kStartYaw)}},
                                 QJsonObject{{"time", 1}, {"camera", pose(kStartYaw + kFrames)}}})
            .toJson());
    pathFile.close();
    QString err;
    ASSERT_TRUE(run(ORBICON_PATH,
                    {"--render", path("start.png"), "--size", QStringLiteral("%1x%1").arg(kSize),
                     "--yaw", QString::number(kStartYaw), "--camera-out", path("cam.json"), lf},
                    &err))
        << qPrintable(err);
    const struct {
        const char* option;
        const char* prefix;
    } views[] = {{"--samples", "s1"},
                 {"--samples", "s3"},
                 {"--edge-samples", "e3"},
                 {"--edge-samples", "e2"}};
    for (const auto& v : views)
        ASSERT_TRUE(run(ORBICON_PATH,
                        {"--path", path("turn.json"), "--fps", QString::number(kFrames), "--size",
                         QStringLiteral("%1x%1").arg(kSize), v.option, QString(v.prefix).mid(1),
                         "--render", path(QStringLiteral("%1-%02d.png").arg(v.prefix)), lf},
                        &err))
            << qPrintable(err);
    long truthChanges = 0, plainChanges = 0, aaChanges = 0, edgeChanges = 0, edge2Changes = 0;
    QImage truthBefore, plainBefore, aaBefore, edgeBefore, edge2Before;
    for (int k = 0; k <= kFrames; ++k) {
        const QString frame = QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(run(LFKIT_PATH,
                        QStringList{"reference", "--camera", path("cam.json"), "--turn",
                                    QString::number(k), "-o", path("truth.png")} +
                            m.reference,
                        &err))
            << qPrintable(err);
        const QImage truth(path("truth.png")), plain(path("s1-" + frame + ".png")),
            aa(path("s3-" + frame + ".png")), edge(path("e3-" + frame + ".png")),
            edge2(path("e2-" + frame + ".png"));
        ASSERT_FALSE(plain.isNull()) << k;
        ASSERT_FALSE(aa.isNull()) << k;
        ASSERT_FALSE(edge.isNull()) << k;
        ASSERT_FALSE(edge2.isNull()) << k;
        if (k == 0) {
            EXPECT_GT(errors(plain, truth).psnr, 30.0) << "the turn starts at the truth's pose";
        }
        if (k == kFrames) {
            EXPECT_GT(errors(aa, truth).psnr, 30.0) << "and ends at it";
        }
        if (k > 0) {
            truthChanges += changedPixels(truthBefore, truth);
            plainChanges += changedPixels(plainBefore, plain);
            aaChanges += changedPixels(aaBefore, aa);
            edgeChanges += changedPixels(edgeBefore, edge);
            edge2Changes += changedPixels(edge2Before, edge2);
        }
        truthBefore = truth;
        plainBefore = plain;
        aaBefore = aa;
        edgeBefore = edge;
        edge2Before = edge2;
    }
    const double plainRatio = double(plainChanges) / double(truthChanges);
    const double aaRatio = double(aaChanges) / double(truthChanges);
    const double edgeRatio = double(edgeChanges) / double(truthChanges);
    const double edge2Ratio = double(edge2Changes) / double(truthChanges);
    std::printf("changed pixels a frame over %d frames of 1 degree: truth %.0f, plain %.0f (crawl "
                "%.3f), 3x3 %.0f (crawl %.3f), edges 3x3 %.0f (crawl %.3f), edges 2x2 %.0f (crawl "
                "%.3f)\n",
                kFrames, double(truthChanges) / kFrames, double(plainChanges) / kFrames, plainRatio,
                double(aaChanges) / kFrames, aaRatio, double(edgeChanges) / kFrames, edgeRatio,
                double(edge2Changes) / kFrames, edge2Ratio);
    // Measured: truth 248 pixels a frame, plain 255 (1.027), 3 x 3 274 (1.103),
    // edges 3 x 3 277 (1.117), edges 2 x 2 (the window's) 274 (1.103). The box-filtered edge of a
    // light field view is wider than the truth's, so more pixels move by a little. Hit samples
    // taking an edge pixel's least mixed colour (its brightest hit) made it
    // worse (1.160, and 1.3-1.6 dB lost): the capture's edge texels reach
    // beyond the silhouette by as much as their colour is darkened, and the two
    // cancel. A tent filter over the 3 x 3 samples gave 1.104 for 0.1-0.2 dB at
    // two duck poses. This holds the figures where they are.
    EXPECT_LE(edgeRatio, 1.12);
    EXPECT_LE(edge2Ratio, 1.11);
    EXPECT_LE(aaRatio, 1.11);
}

} // namespace
