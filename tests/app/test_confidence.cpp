// The confidence view and the probe on the demo light field: the probe's
// numbers against the scene traced straight from the model (which part each
// pixel shows) and against the camera triangle that the view ray crosses,
// worked out here from the file's cameras and mesh; the confidence picture
// against the probe; --confidence writing a picture with its legend.
#include "QPrismoWindow.h"

#include "CMatrix.h"
#include "ConfidenceLegend.h"
#include "ConfidenceRamp.h"
#include "ConfidenceView.h"
#include "LightFieldParameterization.h"
#include "MadeLightFields.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QOpenGLDatabase.h"
#include "ReferenceScene.h"
#include "RenderFixtures.h"

#include <QAction>
#include <QImage>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kSide = 256;

// The demo's meshes, by the tracer's geometry id (DemoScene::make's order).
enum Part { kBall = 0, kRing = 1, kFirstBox = 2, kLastBox = 4, kFirstRod = 5, kLastRod = 7 };

struct Ray {
    Vec3 origin, direction; // direction of unit length
};

// The line of sight through the centre of pixel (x, y) (top row first).
Ray pixelRay(const CameraView& view, int x, int y) {
    const CMatrix mv = CMatrix::fromColumnMajor(view.modelview.data());
    const CMatrix inverse = (CMatrix::fromColumnMajor(view.projection.data()) * mv).getInverse();
    const double nx = 2.0 * (x + 0.5) / view.width - 1.0;
    const double ny = 1.0 - 2.0 * (y + 0.5) / view.height;
    CVector nearPoint = inverse * CVector(nx, ny, -1, 1),
            farPoint = inverse * CVector(nx, ny, 1, 1);
    nearPoint /= nearPoint[3];
    farPoint /= farPoint[3];
    const CVector eye = mv.getInverse() * CVector(0, 0, 0, 1);
    Vec3 d(farPoint[0] - nearPoint[0], farPoint[1] - nearPoint[1], farPoint[2] - nearPoint[2]);
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {Vec3(eye[0] / eye[3], eye[1] / eye[3], eye[2] / eye[3]),
            Vec3(d.x / length, d.y / length, d.z / length)};
}

// The level's triangle that the ray meets first (Möller–Trumbore over every
// drawn triangle), its cameras in the file's order and the barycentric weights.
struct Crossing {
    std::array<int, 3> cameras{-1, -1, -1};
    std::array<double, 3> weights{};
};
Crossing crossedTriangle(const LightField& lf, int level, const Ray& ray) {
    const LightFieldLOD& lod = *lf.parameterization.lods[size_t(level)];
    Crossing best;
    double nearest = 1e30;
    for (uint32_t t : lod.validTriangles) {
        std::array<Vec3, 3> p;
        std::array<int, 3> c;
        for (size_t k = 0; k < 3; ++k) {
            c[k] = lod.indices[3 * size_t(t) + k];
            p[k] = Vec3(cameraPosition(lf.parameterization.cameras[size_t(c[k])]));
        }
        const Vec3 e1 = p[1] - p[0], e2 = p[2] - p[0];
        const Vec3 h = cross(ray.direction, e2);
        const double a = dot(e1, h);
        if (std::abs(a) < 1e-12) continue;
        const Vec3 s = ray.origin - p[0];
        const double u = dot(s, h) / a;
        const Vec3 q = cross(s, e1);
        const double v = dot(ray.direction, q) / a;
        const double along = dot(e2, q) / a;
        if (u < 0 || v < 0 || u + v > 1 || along <= 0 || along >= nearest) continue;
        nearest = along;
        best.cameras = c;
        best.weights = {1 - u - v, u, v};
    }
    return best;
}

// What the model shows at each pixel of the view: the mesh (−1: nothing) and
// its distance from the eye.
struct Traced {
    std::vector<int> part;
    std::vector<double> distance;
    std::vector<Vec3> normal;
    int at(int x, int y) const {
        return x < 0 || y < 0 || x >= kSide || y >= kSide ? -1 : part[size_t(y * kSide + x)];
    }
};
Traced traceView(const CameraView& view, const RayTracer& tracer) {
    Traced traced;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const Ray ray = pixelRay(view, x, y);
            RTCRayHit hit;
            RayTracer::setRay(hit, ray.origin, ray.direction, 1e30f);
            tracer.intersect(hit);
            const bool met = hit.hit.geomID != RTC_INVALID_GEOMETRY_ID;
            traced.part.push_back(met ? int(hit.hit.geomID) : -1);
            traced.distance.push_back(met ? double(hit.ray.tfar) : -1.0);
            traced.normal.push_back(Vec3(hit.hit.Ng_x, hit.hit.Ng_y, hit.hit.Ng_z));
        }
    return traced;
}

bool isBox(int part) {
    return part >= kFirstBox && part <= kLastBox;
}
bool isRod(int part) {
    return part >= kFirstRod && part <= kLastRod;
}

// Whether the model's point `p`, on a surface of normal `n` facing the eye at
// `eye`, is seen from `camera`: the surface faces it and nothing lies between.
bool seenFrom(const RayTracer& tracer, const Vec3& p, const Vec3& n, const Vec3& eye,
              const Vec3& camera) {
    const Vec3 toCamera = camera - p;
    if (dot(n, toCamera) * dot(n, eye - p) <= 0) return false;
    const double length = std::sqrt(dot(toCamera, toCamera));
    const Vec3 d = toCamera * (1.0 / length);
    RTCRayHit ray;
    RayTracer::setRay(ray, p + d * 1e-4, d, float(length));
    tracer.intersect(ray);
    return ray.hit.geomID == RTC_INVALID_GEOMETRY_ID;
}

// What a pixel shows, as the model has it: its part, and how many of the
// cameras of the triangle its view ray crosses see that point.
struct PixelTruth {
    int part = -1;
    double distance = -1;
    int seenBy = 0;
};

// Pixels of a kind: the ball's middle seen by all three cameras; an occlusion
// edge (the ball beside a box, seen by some of the three and not others); a
// thin rod seen by one of the three only.
struct PixelKind {
    const char* name;
    bool (*is)(const Traced& traced, const PixelTruth& truth, int x, int y);
};
const PixelKind kBallMiddle{"ball middle",
                            [](const Traced& t, const PixelTruth& truth, int x, int y) {
                                for (int dy = -4; dy <= 4; ++dy)
                                    for (int dx = -4; dx <= 4; ++dx)
                                        if (t.at(x + dx, y + dy) != kBall) return false;
                                return truth.seenBy == 3;
                            }};
const PixelKind kOcclusionEdge{
    "occlusion edge", [](const Traced& t, const PixelTruth& truth, int x, int y) {
        if (truth.part != kBall || truth.seenBy == 0 || truth.seenBy == 3) return false;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                if (isBox(t.at(x + dx, y + dy))) return true;
        return false;
    }};
const PixelKind kRodSeenByOne{"thin rod seen by one camera",
                              [](const Traced&, const PixelTruth& truth, int, int) {
                                  return isRod(truth.part) && truth.seenBy == 1;
                              }};

class Confidence : public ::testing::Test {
protected:
    void SetUp() override {
        demo = fixtures::madeLightField("demo3", "demo.lfs");
        ASSERT_FALSE(demo.isEmpty());
        renderfixtures::registerPrograms();
        QOpenGLDatabase::database()->registerRenderable(QStringLiteral("LightField"),
                                                        createLightFieldRenderObject);
        window.setErrorReporter([](const QString& title, const QString& text) {
            ADD_FAILURE() << title.toStdString() << ": " << text.toStdString();
        });
        window.resize(kSide, kSide);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(window.openFile(demo));
        window.resize(QSize(kSide, kSide) + (window.size() - viewer()->size()));
        QTest::qWait(50);
        ASSERT_EQ(viewer()->size(), QSize(kSide, kSide));
        viewer()->changeState([](ViewerState& s) { s.camera.orbit(30, 15); });
    }
    QPrismoWidget* viewer() const { return window.viewer(); }
    const LightField& lightField() const {
        return *viewer()->lightFieldObject()->lightFieldData->lightField();
    }
    // Up to `count` pixels of the kind, spread evenly over those there are.
    std::vector<QPoint> pixelsOf(const PixelKind& kind, const Traced& traced,
                                 const RayTracer& tracer, size_t count, size_t* found) {
        const CameraView view = viewer()->cameraView();
        const int level = viewer()->levelDrawn();
        std::vector<QPoint> all;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int part = traced.at(x, y);
                if (part != kBall && !isRod(part)) continue;
                PixelTruth truth{part, traced.distance[size_t(y * kSide + x)], 0};
                const Ray ray = pixelRay(view, x, y);
                const Crossing crossing = crossedTriangle(lightField(), level, ray);
                const Vec3 p = ray.origin + ray.direction * truth.distance;
                for (int c : crossing.cameras)
                    truth.seenBy +=
                        c >= 0 &&
                        seenFrom(
                            tracer, p, traced.normal[size_t(y * kSide + x)], ray.origin,
                            Vec3(cameraPosition(lightField().parameterization.cameras[size_t(c)])));
                if (kind.is(traced, truth, x, y)) all.emplace_back(x, y);
            }
        *found = all.size();
        std::vector<QPoint> some;
        for (size_t i = 0; i < count && !all.empty(); ++i)
            some.push_back(all[i * all.size() / count]);
        if (all.size() < count) some.assign(all.begin(), all.end());
        return some;
    }

    QString demo;
    QPrismoWindow window;
};

TEST_F(Confidence, AgreeingCamerasReadAsTrustedEdgesAndThinPartsAsNot) {
    const ReferenceScene scene(QString(), CaptureModel::kDefaultRadius);
    const Traced traced = traceView(viewer()->cameraView(), scene.tracer());
    window.confidence()->action()->setChecked(true);
    ASSERT_TRUE(viewer()->state().confidence);
    const QImage picture = viewer()->grabPicture(false);

    const struct {
        const PixelKind& kind;
        double share;      // of the kind's pixels at least, that read as…
        bool trusted;      // …trusted (doubt below 0.35) or not (0.5 or more)
        size_t leastCount; // pixels of the kind the pose shows at least
    } cases[] = {{kBallMiddle, 0.9, true, 500},
                 {kOcclusionEdge, 0.6, false, 20},
                 {kRodSeenByOne, 0.6, false, 5}};
    for (const auto& c : cases) {
        size_t found = 0;
        const std::vector<QPoint> pixels = pixelsOf(c.kind, traced, scene.tracer(), 40, &found);
        std::printf("%s: %zu pixels\n", c.kind.name, found);
        ASSERT_GE(found, c.leastCount) << c.kind.name;
        int reading = 0, surfaces = 0;
        for (const QPoint& p : pixels) {
            const std::optional<PixelProbe> probe = viewer()->probePixel(p);
            ASSERT_TRUE(probe) << c.kind.name << " at " << p.x() << "," << p.y();
            std::printf("%s %d,%d: %s\n", c.kind.name, p.x(), p.y(), qPrintable(probe->text()));
            if (c.trusted ? probe->doubt < 0.35 : probe->doubt >= 0.5) ++reading;
            if (probe->outcome != PixelProbe::Outcome::Surface) continue;
            ++surfaces;
            // The picture shows the probe's doubt in the legend's colours.
            const ConfidenceRamp::Rgb expected = ConfidenceRamp::colorOf(probe->doubt);
            const QRgb shown = picture.pixel(p);
            EXPECT_NEAR(qRed(shown), expected[0] * 255, 3) << c.kind.name;
            EXPECT_NEAR(qGreen(shown), expected[1] * 255, 3) << c.kind.name;
            EXPECT_NEAR(qBlue(shown), expected[2] * 255, 3) << c.kind.name;
            if (c.trusted) {
                // Where the cameras agree, the hit is where the model is.
                EXPECT_NEAR(probe->eyeDistance, traced.distance[size_t(p.y() * kSide + p.x())],
                            0.02)
                    << c.kind.name << " at " << p.x() << "," << p.y();
                EXPECT_EQ(probe->rejected, (std::array<bool, 3>{}));
            }
        }
        std::printf("%s: %d of %zu read as %s\n", c.kind.name, reading, pixels.size(),
                    c.trusted ? "trusted" : "not trusted");
        EXPECT_GE(reading, c.share * double(pixels.size())) << c.kind.name;
        if (c.trusted) {
            EXPECT_EQ(surfaces, int(pixels.size())) << c.kind.name;
        }
    }
}

TEST_F(Confidence, TheProbesCamerasAreTheTriangleTheViewRayCrosses) {
    const int level = viewer()->levelDrawn();
    const CameraView view = viewer()->cameraView();
    int compared = 0;
    for (int y = 8; y < kSide; y += 24)
        for (int x = 8; x < kSide; x += 24) {
            const Crossing crossing = crossedTriangle(lightField(), level, pixelRay(view, x, y));
            const std::optional<PixelProbe> probe = viewer()->probePixel(QPoint(x, y));
            if (!probe) continue; // a ray that misses the object's ball
            // A ray near an edge is in either triangle.
            if (*std::min_element(crossing.weights.begin(), crossing.weights.end()) < 1e-3)
                continue;
            ++compared;
            EXPECT_EQ(probe->cameras, crossing.cameras) << x << "," << y;
            for (size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(probe->barycentric[k], crossing.weights[k], 1e-3) << x << "," << y;
            // The blend weights: the barycentric ones of the cameras kept.
            double kept = 0;
            for (size_t k = 0; k < 3; ++k)
                kept += probe->rejected[k] ? 0 : crossing.weights[k];
            if (probe->outcome == PixelProbe::Outcome::Background || kept <= 0) continue;
            for (size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(probe->weights[k], probe->rejected[k] ? 0 : crossing.weights[k] / kept,
                            1e-3)
                    << x << "," << y;
        }
    EXPECT_GE(compared, 20);
    // Outside the object's ball no ray is cast.
    EXPECT_FALSE(viewer()->probePixel(QPoint(1, 1)));
}

TEST_F(Confidence, HoldingPProbesThePixelUnderTheCursor) {
    ConfidenceView* confidence = window.confidence();
    const QPoint middle(kSide / 2, kSide / 2);
    QTest::mouseMove(viewer(), middle);
    QTest::keyPress(viewer(), Qt::Key_P);
    EXPECT_TRUE(confidence->probing());
    QTest::mouseMove(viewer(), middle + QPoint(3, 0));
    const std::optional<PixelProbe> probe = viewer()->probePixel(middle + QPoint(3, 0));
    ASSERT_TRUE(probe);
    // The move reaches the window through the event loop, which a busy machine
    // may not have run yet.
    QString status = window.statusBar()->currentMessage();
    for (int waited = 0; status.mid(7) != probe->text() && waited < 3000; waited += 20) {
        QTest::qWait(20);
        status = window.statusBar()->currentMessage();
    }
    EXPECT_TRUE(status.startsWith(QStringLiteral("Probe: cameras "))) << status.toStdString();
    EXPECT_EQ(status.mid(7).toStdString(), probe->text().toStdString());
    QTest::keyRelease(viewer(), Qt::Key_P);
    EXPECT_FALSE(confidence->probing());
    // The key is listed in the key overview; C toggles the view.
    EXPECT_EQ(confidence->action()->shortcut(), QKeySequence(Qt::Key_C));
}

int runOrbicon(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(ORBICON_PATH), arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
}

TEST(ConfidenceOption, RenderWritesTheConfidencePictureWithItsLegend) {
    const QString demo = fixtures::madeLightField("demo3", "demo.lfs");
    ASSERT_FALSE(demo.isEmpty());
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("confidence.png"));
    ASSERT_EQ(runOrbicon({QStringLiteral("--render"), out, QStringLiteral("--confidence"),
                          QStringLiteral("--size"), QStringLiteral("256x256"),
                          QStringLiteral("--yaw"), QStringLiteral("30"), demo}),
              0);
    const QImage picture(out);
    ASSERT_EQ(picture.size(), QSize(256, 256));
    // The legend's ramp, from trusted on the left to doubtful on the right.
    const QRect legend = ConfidenceLegend::placeIn(picture.size());
    const int barRow = legend.top() + 8;
    const struct {
        int x;
        ConfidenceRamp::Rgb colour;
    } stops[] = {{legend.left() + 5, ConfidenceRamp::kTrusted},
                 {legend.center().x(), ConfidenceRamp::kMiddle},
                 {legend.right() - 5, ConfidenceRamp::kDoubtful}};
    for (const auto& stop : stops) {
        const QRgb shown = picture.pixel(stop.x, barRow);
        EXPECT_NEAR(qRed(shown), stop.colour[0] * 255, 12) << stop.x;
        EXPECT_NEAR(qGreen(shown), stop.colour[1] * 255, 12) << stop.x;
        EXPECT_NEAR(qBlue(shown), stop.colour[2] * 255, 12) << stop.x;
    }
    // Above the legend: the object in the ramp's colours, mostly trusted, with
    // doubtful pixels at its edges; the background as it is.
    int trusted = 0, doubtful = 0, between = 0, offRamp = 0, background = 0;
    for (int y = 0; y < legend.top(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            if (c == qRgb(0, 0, 0)) {
                ++background;
                continue;
            }
            // The doubt whose colour is nearest.
            double doubt = 0, nearest = 1e9;
            for (int i = 0; i <= 100; ++i) {
                const ConfidenceRamp::Rgb r = ConfidenceRamp::colorOf(i / 100.0);
                const double d =
                    std::hypot(qRed(c) - r[0] * 255, qGreen(c) - r[1] * 255, qBlue(c) - r[2] * 255);
                if (d < nearest) {
                    nearest = d;
                    doubt = i / 100.0;
                }
            }
            if (nearest > 6)
                ++offRamp;
            else
                (doubt < 0.35 ? trusted : doubt >= 0.5 ? doubtful : between)++;
        }
    std::printf("trusted %d, doubtful %d, between %d, off the ramp %d, background %d\n", trusted,
                doubtful, between, offRamp, background);
    EXPECT_GT(trusted, 3 * doubtful);
    EXPECT_GT(doubtful, 100);
    EXPECT_EQ(offRamp, 0);
    EXPECT_GT(background, trusted);
    // The measure has nothing to compare with the truth.
    EXPECT_EQ(runOrbicon({QStringLiteral("--render"), out, QStringLiteral("--confidence"),
                          QStringLiteral("--compare"), demo}),
              1);
}

} // namespace
