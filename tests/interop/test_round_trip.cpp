// Export then import as users run them: a light field of lfkit make written as
// a NeRF dataset (or a COLMAP model) and made into a light field again has the
// same cameras, the same finest mesh, the same camera images and draws as the
// original does; and an export in other units evaluates and imports as one in
// the light field's own.
#include "CaptureFrame.h"
#include "GLTestSupport.h"
#include "ImageCompare.h"
#include "ImportRuns.h"
#include "MadeLightFields.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using Triangle = std::array<int32_t, 3>;

// A level's triangles, each turned to start at its least index (the winding kept).
std::set<Triangle> triangleSet(const LightFieldLOD& level) {
    std::set<Triangle> out;
    for (size_t i = 0; i + 2 < level.indices.size(); i += 3) {
        Triangle t{level.indices[i], level.indices[i + 1], level.indices[i + 2]};
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        out.insert(t);
    }
    return out;
}

std::set<int32_t> camerasOf(const LightFieldLOD& level) {
    return std::set<int32_t>(level.indices.begin(), level.indices.end());
}

// The camera matrices and the meshes of both, level by level where the
// levels hold the same cameras (the formats carry no mesh: import builds its
// coarser levels from farthest-point subsets, lfkit make from the icosphere's).
void expectSameCamerasAndMesh(const LightField& original, const LightField& imported) {
    const auto& a = original.parameterization;
    const auto& b = imported.parameterization;
    ASSERT_EQ(a.cameraCount, b.cameraCount);
    double worst = 0;
    for (size_t i = 0; i < a.cameras.size(); ++i)
        for (size_t k = 0; k < 16; ++k)
            worst = std::max(worst, double(std::abs(a.cameras[i][k] - b.cameras[i][k])));
    EXPECT_LT(worst, 1e-5) << "largest difference of a camera matrix entry";
    ASSERT_FALSE(a.lods.empty() || b.lods.empty());
    EXPECT_EQ(triangleSet(*a.lods.back()), triangleSet(*b.lods.back())) << "the finest level";
    for (const auto& level : b.lods)
        for (const auto& same : a.lods)
            if (camerasOf(*level) == camerasOf(*same)) {
                EXPECT_EQ(triangleSet(*level), triangleSet(*same))
                    << "a level of " << camerasOf(*level).size() << " cameras";
            }
}

// Every camera image: colour PSNR over the object texels of all cameras (a
// texel whose depth is background comes back as the background colour: the
// colour of the silhouette's anti-aliased rim outside the depth silhouette is
// not carried over) and the largest difference of the depth fraction.
struct ImageAgreement {
    double colorPsnr = 0, depthDifference = 0;
};

ImageAgreement compareImages(const LightField& original, const LightField& imported) {
    double squared = 0, depth = 0;
    int64_t samples = 0;
    for (uint32_t c = 0; c < original.parameterization.cameraCount; ++c) {
        const CaptureFrame a = CaptureFrames::frame(original, 0, c);
        const CaptureFrame b = CaptureFrames::frame(imported, 0, c);
        EXPECT_EQ(a.color.size(), b.color.size());
        if (a.color.size() != b.color.size()) return {};
        const QImage pa = a.color.convertToFormat(QImage::Format_RGB888);
        const QImage pb = b.color.convertToFormat(QImage::Format_RGB888);
        // The disc the far hemisphere maps to, which the viewer draws from; the
        // corners beyond it import leaves as background.
        const int n = pa.width();
        for (int y = 0; y < n; ++y) {
            const uchar *la = pa.constScanLine(y), *lb = pb.constScanLine(y);
            for (int x = 0; x < n; ++x) {
                const double u = 2.0 * (x + 0.5) / n - 1, v = 2.0 * (y + 0.5) / n - 1;
                if (u * u + v * v >= 1) continue;
                if (a.fractionAt(x, y) >= CaptureFrames::kBackgroundFraction) continue;
                for (int k = 0; k < 3; ++k, ++samples)
                    squared += double(la[3 * x + k] - lb[3 * x + k]) *
                               double(la[3 * x + k] - lb[3 * x + k]);
            }
        }
        for (size_t i = 0; i < a.fraction.size() && i < b.fraction.size(); ++i)
            depth = std::max(depth, double(std::abs(a.fraction[i] - b.fraction[i])));
    }
    const double mse = squared / double(std::max<int64_t>(1, samples));
    return {mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY, depth};
}

bool run(const char* program, const QStringList& arguments) {
    return gltest::runTool(QString::fromUtf8(program), arguments);
}

// orbicon's pictures of both light fields at a pose, each against the truth
// traced by lfkit reference for the camera orbicon drew.
struct PoseFigures {
    ImageComparison original, imported, between;
};

PoseFigures drawBoth(const QTemporaryDir& dir, const QString& original, const QString& imported,
                     double yaw, double pitch) {
    const QString name = QStringLiteral("%1_%2").arg(yaw).arg(pitch);
    const QString cam = dir.filePath(name + ".json"), ref = dir.filePath(name + "-ref.png");
    const QString a = dir.filePath(name + "-original.png"),
                  b = dir.filePath(name + "-imported.png");
    PoseFigures f;
    for (const auto& [lfs, png] : {std::pair{original, a}, std::pair{imported, b}})
        if (!run(ORBICON_PATH, {"--render", png, "--size", "128x128", "--zoom", "1.5", "--yaw",
                                QString::number(yaw), "--pitch", QString::number(pitch),
                                "--camera-out", cam, lfs}))
            return f;
    if (!run(LFKIT_PATH, {"reference", "--demo", "--camera", cam, "--samples", "3", "-o", ref}))
        return f;
    const QImage pa(a), pb(b), truth(ref);
    if (pa.isNull() || pb.isNull() || truth.isNull()) return f;
    const QRgb black = qRgb(0, 0, 0);
    f.original = ImageCompare::compare(pa, truth, black);
    f.imported = ImageCompare::compare(pb, truth, black);
    f.between = ImageCompare::compare(pb, pa, black);
    return f;
}

void expectSameViews(const QTemporaryDir& dir, const QString& original, const QString& imported) {
    struct Pose {
        double yaw, pitch;
    } const poses[] = {{0, 0}, {35, 20}, {-120, -40}, {170, 70}};
    for (const Pose& p : poses) {
        SCOPED_TRACE(testing::Message() << "yaw " << p.yaw << " pitch " << p.pitch);
        const PoseFigures f = drawBoth(dir, original, imported, p.yaw, p.pitch);
        std::printf("pose %g/%g: object PSNR against the truth: original %.2f dB, imported %.2f "
                    "dB; imported against original %.2f dB, silhouette %.4f\n",
                    p.yaw, p.pitch, f.original.objectPsnr, f.imported.objectPsnr,
                    f.between.objectPsnr, f.between.silhouette);
        ASSERT_GT(f.original.objectPixels, 1000);
        EXPECT_GT(f.imported.objectPsnr, f.original.objectPsnr - 1.0);
        EXPECT_GT(f.between.objectPsnr, 35.0);
        EXPECT_GT(f.between.silhouette, 0.995);
    }
}

fixtures::ProgramRun lfkit(const QStringList& arguments) {
    return fixtures::runLfkit(arguments);
}

// Export to NeRF (16-bit PNG or EXR depth, z-depth by default) and import:
// the same light field, up to the depth's quantisation.
TEST(RoundTrip, NerfExportThenImportGivesTheSameLightField) {
    struct Case {
        const char* what;
        const char* lightField;
        const char* depth;       // export --depth
        const char* importDepth; // import --depth
        double maxFraction;      // largest difference of the depth fraction t
    } const cases[] = {
        // 8-bit fractions through 16-bit z-depth and back: the same step, or the next.
        {"8-bit depth through 16-bit PNG", "demo.lfs", "png", "byte", 1.01 / 255},
        {"float depth through EXR", "demo-float.lfs", "exr", "float", 1e-5},
        {"float depth through 16-bit PNG", "demo-float.lfs", "png", "float", 2e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString original = fixtures::madeLightField("roundtrip", c.lightField);
        ASSERT_FALSE(original.isEmpty());
        QTemporaryDir dir;
        const QString nerf = dir.filePath("nerf"), imported = dir.filePath("imported.lfs");
        const auto exported =
            lfkit({"export", original, "--format", "nerf", "--depth", c.depth, "-o", nerf});
        ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
        const auto made = lfkit({"import", QDir(nerf).filePath("transforms.json"), "--depth",
                                 c.importDepth, "-o", imported});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        EXPECT_TRUE(made.out.contains("radius 1 (as the export recorded it)"))
            << made.out.toStdString();
        const auto a = fixtures::readLightField(original), b = fixtures::readLightField(imported);
        ASSERT_TRUE(a && b);
        expectSameCamerasAndMesh(*a, *b);
        const ImageAgreement images = compareImages(*a, *b);
        std::printf("%s: camera images %.2f dB, depth fraction within %.2g\n", c.what,
                    images.colorPsnr, images.depthDifference);
        EXPECT_TRUE(std::isinf(images.colorPsnr)) << images.colorPsnr << " dB";
        EXPECT_LE(images.depthDifference, c.maxFraction);
        expectSameViews(dir, original, imported);
        if (HasFailure()) dir.setAutoRemove(false);
    }
}

// COLMAP's text model carries no depth: the depth maps come from a NeRF export
// with EXR depth (the same names, z-depth as COLMAP's own depth maps), read
// beside the model as COLMAP's dense depth maps would be.
TEST(RoundTrip, ColmapExportWithDepthMapsImportsAsTheSameLightField) {
    const QString original = fixtures::madeLightField("roundtrip", "demo-float.lfs");
    ASSERT_FALSE(original.isEmpty());
    QTemporaryDir dir;
    const QString colmap = dir.filePath("colmap"), nerf = dir.filePath("nerf");
    const QString imported = dir.filePath("imported.lfs");
    ASSERT_EQ(lfkit({"export", original, "--format", "colmap", "--scale", "3", "--center",
                     "-1,0.5,2", "-o", colmap})
                  .exitCode,
              0);
    ASSERT_EQ(lfkit({"export", original, "--format", "nerf", "--depth", "exr", "--scale", "3", "-o",
                     nerf})
                  .exitCode,
              0);
    const auto made = lfkit({"import", QDir(colmap).filePath("sparse/0"), "--depth-maps",
                             QDir(nerf).filePath("depth"), "--depth", "float", "-o", imported});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // No record of the units in a COLMAP model: the sphere is fitted, to the export's.
    EXPECT_TRUE(made.out.contains("sphere centre (-1, 0.5, 2) radius 3,"))
        << made.out.toStdString();
    const auto a = fixtures::readLightField(original), b = fixtures::readLightField(imported);
    ASSERT_TRUE(a && b);
    expectSameCamerasAndMesh(*a, *b);
    const ImageAgreement images = compareImages(*a, *b);
    std::printf("COLMAP: camera images %.2f dB, depth fraction within %.2g\n", images.colorPsnr,
                images.depthDifference);
    EXPECT_TRUE(std::isinf(images.colorPsnr)) << images.colorPsnr << " dB";
    EXPECT_LE(images.depthDifference, 1e-4);
    expectSameViews(dir, original, imported);
    if (HasFailure()) dir.setAutoRemove(false);
}

// eval's CSV without its timing columns.
QStringList figures(const QString& csv) {
    QFile file(csv);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList rows;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
        rows << line.split(',').mid(0, 7).join(',');
    return rows;
}

// An export split in other units (--scale, --center) evaluates with the same
// figures as one in the light field's own, since eval undoes the units the
// export records; the held-out cameras, on the cameras' sphere, draw their
// own pictures; and import takes the recorded sphere.
TEST(RoundTrip, ExportedUnitsAreUndoneByEvalAndImport) {
    const QString original = fixtures::madeLightField("roundtrip", "demo.lfs");
    ASSERT_FALSE(original.isEmpty());
    QTemporaryDir dir;
    struct Units {
        const char* name;
        QStringList options;
    } const units[] = {{"plain", {}}, {"scaled", {"--scale", "2.5", "--center", "1,2,3"}}};
    QStringList results[2];
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(units[k].name);
        const QString out = dir.filePath(units[k].name);
        const auto exported =
            lfkit(QStringList{"export", original, "--format", "nerf", "--holdout", "4", "-o", out} +
                  units[k].options);
        ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
        const QString csv = dir.filePath(QStringLiteral("%1.csv").arg(units[k].name));
        ASSERT_TRUE(run(LFKIT_PATH, {"eval", original, "--poses",
                                     QDir(out).filePath("transforms_test.json"), "--csv", csv}));
        results[k] = figures(csv);
        ASSERT_EQ(results[k].size(), 43) << "a header, 41 views and the mean";
        // Each held-out view is a camera of the light field: it draws close to its picture.
        for (int row = 1; row < results[k].size(); ++row) {
            const QStringList cells = results[k][row].split(',');
            EXPECT_GT(cells.value(2).toDouble(), 20.0) << qPrintable(results[k][row]);
        }
        const QString lfs = dir.filePath(QStringLiteral("%1.lfs").arg(units[k].name));
        const auto made = lfkit({"import", QDir(out).filePath("transforms.json"), "-o", lfs});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        EXPECT_TRUE(made.out.contains(k == 0 ? "sphere centre (0, 0, 0) radius 1 (as the export"
                                             : "sphere centre (1, 2, 3) radius 2.5 (as the export"))
            << made.out.toStdString();
        const auto a = fixtures::readLightField(original), b = fixtures::readLightField(lfs);
        ASSERT_TRUE(a && b);
        expectSameCamerasAndMesh(*a, *b);
    }
    EXPECT_EQ(results[0], results[1]);
}

} // namespace
