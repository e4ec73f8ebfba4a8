// Imported light fields drawn by orbicon as users run it: a posed dataset of
// the demo scene against the light field lfkit make gives from the same
// directions, both against the traced truth; and a rig over one hemisphere,
// whose uncovered side must show the background exactly.
#include "CameraSphere.h"
#include "CameraView.h"
#include "GLTestSupport.h"
#include "ImageCompare.h"
#include "ImportRuns.h"
#include "PinholeCamera.h"
#include "PosedDatasetFixture.h"
#include "ReferenceScene.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Dir = std::array<double, 3>;

const RayTracer& demoTracer() {
    static const ReferenceScene scene(QString(), 0.6);
    return scene.tracer();
}

std::vector<Dir> icosphere(int subdivisions) {
    const CameraSphere sphere(subdivisions);
    std::vector<Dir> out;
    for (const Vec3& p : sphere.positions())
        out.push_back({p.x, p.y, p.z});
    return out;
}

bool run(const char* program, const QStringList& arguments) {
    return gltest::runTool(QString::fromUtf8(program), arguments);
}

struct View {
    QImage picture, reference;
    CameraView camera;
};

// orbicon's picture of `lfs` at a pose and the picture lfkit traces for its camera.
View render(const QTemporaryDir& dir, const QString& lfs, const QString& name, double yaw,
            double pitch, const char* background) {
    const QString png = dir.filePath(name + ".png"), cam = dir.filePath(name + ".json");
    const QString ref = dir.filePath(name + "-ref.png");
    View v;
    if (!run(ORBICON_PATH,
             {"--render", png, "--size", "128x128", "--zoom", "1.5", "--yaw", QString::number(yaw),
              "--pitch", QString::number(pitch), "--camera-out", cam, lfs}) ||
        !run(LFKIT_PATH, {"reference", "--demo", "--camera", cam, "--samples", "3", "--background",
                          background, "-o", ref}))
        return v;
    QFile file(cam);
    if (!file.open(QIODevice::ReadOnly)) return v;
    v.camera = CameraView::fromJson(file.readAll());
    v.picture = QImage(png).convertToFormat(QImage::Format_RGB32);
    v.reference = QImage(ref).convertToFormat(QImage::Format_RGB32);
    return v;
}

// A dataset traced from the 162 directions of a twice-subdivided icosahedron
// (other picture size, field of view and axes, at radius 3 about (1, 2, 3),
// twice the light field's resolution),
// imported, draws the object as well as the light field lfkit make traces at
// those directions: object PSNR against the truth within 1 dB.
TEST(ImportPictures, PosedDatasetMatchesTheLightFieldOfItsCameras) {
    QTemporaryDir dir;
    fixtures::PosedRig rig;
    rig.directions = icosphere(2);
    // Pictures finer than the light field's images, as photographs are.
    rig.width = 160, rig.height = 128, rig.fx = rig.fy = 68;
    const QString json = fixtures::writeTracedDataset(dir.path(), rig, demoTracer());
    const QString imported = dir.filePath("imported.lfs"), made = dir.filePath("made.lfs");
    ASSERT_EQ(fixtures::runLfkit({"import", json, "--size", "64", "-o", imported}).exitCode, 0);
    ASSERT_TRUE(
        run(LFKIT_PATH, {"make", "--demo", "--subdivisions", "2", "--size", "64", "-o", made}));
    struct Pose {
        double yaw, pitch;
    };
    const Pose poses[] = {{0, 0}, {35, 20}, {-120, -40}};
    for (const Pose& p : poses) {
        SCOPED_TRACE(testing::Message() << "yaw " << p.yaw << " pitch " << p.pitch);
        const QString name = QStringLiteral("%1_%2").arg(p.yaw).arg(p.pitch);
        const View a = render(dir, imported, "imported-" + name, p.yaw, p.pitch, "0,0,0");
        const View b = render(dir, made, "made-" + name, p.yaw, p.pitch, "0,0,0");
        ASSERT_FALSE(a.picture.isNull() || b.picture.isNull() || a.reference.isNull());
        const ImageComparison ia = ImageCompare::compare(a.picture, a.reference, qRgb(0, 0, 0));
        const ImageComparison ib = ImageCompare::compare(b.picture, b.reference, qRgb(0, 0, 0));
        std::printf(
            "pose %g/%g: object PSNR imported %.2f dB, made %.2f dB; silhouette %.3f, %.3f\n",
            p.yaw, p.pitch, ia.objectPsnr, ib.objectPsnr, ia.silhouette, ib.silhouette);
        EXPECT_GT(ia.objectPsnr, ib.objectPsnr - 1.0);
        EXPECT_GT(ia.silhouette, ib.silhouette - 0.01);
        if (ia.objectPsnr <= ib.objectPsnr - 1.0) {
            a.picture.save(dir.filePath("failed.png"));
            std::printf("pictures left in %s\n", qPrintable(dir.path()));
            dir.setAutoRemove(false);
        }
    }
}

// Where the eye ray first meets the unit sphere, and whether a triangle of the
// level covers that direction.
bool meetsCoveredTriangle(const Dir& eye, const Dir& ray, const LightField& field) {
    const double b = eye[0] * ray[0] + eye[1] * ray[1] + eye[2] * ray[2];
    const double c = eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2] - 1;
    const double a = ray[0] * ray[0] + ray[1] * ray[1] + ray[2] * ray[2];
    const double disc = b * b - a * c;
    if (disc <= 0) return false;
    const double t = (-b - std::sqrt(disc)) / a;
    const Dir s{eye[0] + t * ray[0], eye[1] + t * ray[1], eye[2] + t * ray[2]};
    const auto& lod = *field.parameterization.lods.back();
    for (size_t i = 0; i + 2 < lod.indices.size(); i += 3) {
        Dir p[3];
        for (int k = 0; k < 3; ++k)
            p[k] =
                cameraPosition(field.parameterization.cameras[size_t(lod.indices[i + size_t(k)])]);
        bool inside = true;
        for (int k = 0; k < 3 && inside; ++k) {
            const Dir &u = p[(k + 1) % 3], &w = p[(k + 2) % 3];
            const Dir n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                        u[0] * w[1] - u[1] * w[0]};
            inside = n[0] * s[0] + n[1] * s[1] + n[2] * s[2] >= 0;
        }
        if (inside) return true;
    }
    return false;
}

// Cameras over the upper hemisphere only: views into the open side show the
// background colour exactly, where a closed mesh would show the object; the
// covered part shows the object as the truth has it.
TEST(ImportPictures, HemisphereRigShowsBackgroundThroughItsHole) {
    QTemporaryDir dir;
    fixtures::PosedRig rig;
    for (const Dir& d : icosphere(2))
        if (d[1] > -0.05) rig.directions.push_back(d);
    const QString json = fixtures::writeTracedDataset(dir.path(), rig, demoTracer());
    const QString lfs = dir.filePath("upper.lfs");
    const auto imported = fixtures::runLfkit(
        {"import", json, "--size", "64", "--background", "0.2,0.4,0.6", "-o", lfs});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    const auto field = fixtures::readLightField(lfs);
    ASSERT_TRUE(field);
    const QRgb background = qRgb(51, 102, 153);
    struct Pose {
        double yaw, pitch;
    };
    const Pose poses[] = {{20, -25}, {-60, -15}};
    for (const Pose& p : poses) {
        SCOPED_TRACE(testing::Message() << "yaw " << p.yaw << " pitch " << p.pitch);
        const View v = render(dir, lfs, QStringLiteral("upper_%1_%2").arg(p.yaw).arg(p.pitch),
                              p.yaw, p.pitch, "0.2,0.4,0.6");
        ASSERT_FALSE(v.picture.isNull() || v.reference.isNull());
        const PinholeCamera eye = pinholeOfView(v.camera);
        // Pixels whose rays (the centre and four points half a pixel off) all
        // pass through the hole, and those that all meet a triangle.
        QImage covered(v.picture.size(), QImage::Format_RGB32), coveredRef = covered;
        int hole = 0, holeWrong = 0, holeObject = 0, coveredCount = 0;
        for (int y = 0; y < v.picture.height(); ++y)
            for (int x = 0; x < v.picture.width(); ++x) {
                int meets = 0;
                const double offsets[5][2] = {{0.5, 0.5}, {0, 0.5}, {1, 0.5}, {0.5, 0}, {0.5, 1}};
                for (const auto& o : offsets) {
                    const Dir d{(x + o[0] - eye.cx) / eye.fx, -(y + o[1] - eye.cy) / eye.fy, -1};
                    const auto& r = eye.toWorld;
                    const Dir w{r[0] * d[0] + r[1] * d[1] + r[2] * d[2],
                                r[3] * d[0] + r[4] * d[1] + r[5] * d[2],
                                r[6] * d[0] + r[7] * d[1] + r[8] * d[2]};
                    meets += meetsCoveredTriangle(eye.position, w, *field);
                }
                const QRgb shown = v.picture.pixel(x, y), truth = v.reference.pixel(x, y);
                covered.setPixel(x, y, meets == 5 ? shown : background);
                coveredRef.setPixel(x, y, meets == 5 ? truth : background);
                if (meets == 0) {
                    ++hole;
                    holeWrong += (shown & 0xffffff) != (background & 0xffffff);
                    holeObject += (truth & 0xffffff) != (background & 0xffffff);
                }
                coveredCount += meets == 5;
            }
        EXPECT_GT(holeObject, 200) << "the truth shows the object through the hole";
        EXPECT_GT(coveredCount, 1000);
        EXPECT_EQ(holeWrong, 0) << "of " << hole << " pixels in the hole";
        const ImageComparison c = ImageCompare::compare(covered, coveredRef, background);
        std::printf("hemisphere pose %g/%g: %d hole pixels (%d with the object behind), %d wrong; "
                    "covered object PSNR %.2f dB\n",
                    p.yaw, p.pitch, hole, holeObject, holeWrong, c.objectPsnr);
        EXPECT_GT(c.objectPsnr, 20.0);
        if (holeWrong > 0 || c.objectPsnr <= 20.0 ||
            qEnvironmentVariableIsSet("ORBICON_KEEP_PICTURES")) {
            dir.setAutoRemove(false);
            std::printf("pictures left in %s\n", qPrintable(dir.path()));
        }
    }
}

} // namespace
