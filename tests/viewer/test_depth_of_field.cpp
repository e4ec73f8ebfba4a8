// Depth of field in the viewer: the average over a lens of whole frames, single
// and layered. The layered demo light field has the ball and torus in its first
// image set and boxes, rods and plate in its second; the eye distances of the
// plain view tell which pixels lie on the focal plane and which far behind it.
#include "QPrismoWidget.h"
#include "QPrismoWidgetProbe.h"

#include "GLTestSupport.h"
#include "LayeredTargets.h"
#include "MadeLightFieldTest.h"
#include "PictureCheck.h"
#include "QGLApplication.h"
#include "QOpenGLDatabase.h"
#include "ShownViewer.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The widget is square, and this is also the row stride of the eye distances: pixel (x, y) sits at
// index y * kSize + x, top row first.
constexpr int kSize = 128;

// The tests that loop over kScenes run the same checks in both modes; `layers` also goes into the
// picture names, so the two runs do not overwrite each other's files.
struct SceneCase {
    const char* what;
    int layers; // 0: single mode
};
const SceneCase kScenes[] = {{"single", 0}, {"two layers", 2}};

// The largest of the three channel differences, 0 to 255: (10, 20, 30) against (12, 15, 30) gives
// 5. Alpha is left out.
double channelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

class DepthOfFieldTest : public fixtures::MadeLightFieldTest {
protected:
    static void SetUpTestSuite() { linkForSuite("layers", {"demo.lfs"}); }

    void SetUp() override {
        // A fatal failure in the base SetUp only returns from that function; the macro makes this
        // one stop as well.
        ASSERT_NO_FATAL_FAILURE(MadeLightFieldTest::SetUp());
        // Done for each test, because TearDown empties the database. It has to come before a scene
        // is opened, since the scene's render object lives in that database too.
        QGLApplication::s_pApp->readConfiguration(fixtures::layeredTargetsXml);
        viewer = fixtures::showViewer(kSize, kSize);
        ASSERT_TRUE(viewer);
    }
    void TearDown() override {
        fixtures::dropViewer(viewer);
        // The layer targets go while Qt runs: they ask it for the current context.
        QOpenGLDatabase::database()->clear();
    }

    // Builds the scene document in memory: 2 layers give mode "layered" with the indices 0 and 1,
    // 0 layers give mode "single" with no layer element. Its assertions only leave this function,
    // so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void open(const SceneCase& scene) {
        QString layers;
        for (int i = 0; i < scene.layers; ++i)
            layers += QStringLiteral("<layer index=\"%1\"/>").arg(i);
        QDomDocument document;
        ASSERT_TRUE(document.setContent(
            QStringLiteral("<MultiLightField mode=\"%1\"><LightField name=\"demo\"/>%2"
                           "<OpenGL><LightField name=\"demo\" file=\"demo.lfs\"/></OpenGL>"
                           "</MultiLightField>")
                .arg(scene.layers ? QStringLiteral("layered") : QStringLiteral("single"), layers)));
        QDomElement root = document.documentElement();
        // The document names demo.lfs without a folder, so the path has to be completed before
        // setScene reads it.
        placeInSuiteDir(root);
        viewer->setScene(root);
        ASSERT_NE(viewer->lightFieldObject(), nullptr);
        QPrismoWidgetProbe::state(*viewer).overlays.shown = false;
        // Full weights: the nearer layer covers the farther, as a single scene does.
        if (scene.layers) QPrismoWidgetProbe::state(*viewer).layers.weights = {1.0, 1.0, 0.0, 0.0};
        // Turned so that the front parts stand well before the back.
        QPrismoWidgetProbe::state(*viewer).camera.arcBall.rotate(25 * M_PI / 180, CVector(0, 1, 0));
        // Rotations about different axes do not commute: swapping the two turns would give another
        // view and other eye distances.
        QPrismoWidgetProbe::state(*viewer).camera.arcBall.rotate(15 * M_PI / 180, CVector(1, 0, 0));
    }

    // The depth of field on, each grab adding `perPaint` samples.
    void refocus(double aperture, double focus, int samples, int perPaint) {
        // A reference into the live state, so the next paint sees the values. With samples equal
        // to perPaint a single grab completes the average; with 64 and 1 it takes 64 grabs.
        RefocusSettings& dof = QPrismoWidgetProbe::state(*viewer).refocus;
        dof.enabled = true;
        dof.aperture = aperture;
        dof.focus = focus;
        dof.sampleCount = samples;
        dof.samplesPerPaint = perPaint;
    }
    // Switches the effect off for one grab and puts the flag back, so a test can take its
    // reference picture before or after refocus() without disturbing the settings.
    QImage plain() {
        const bool on = QPrismoWidgetProbe::state(*viewer).refocus.enabled;
        QPrismoWidgetProbe::state(*viewer).refocus.enabled = false;
        const QImage image = viewer->grabFrameBuffer(false);
        QPrismoWidgetProbe::state(*viewer).refocus.enabled = on;
        return image;
    }
    QImage grab() { return viewer->grabFrameBuffer(false); }

    std::unique_ptr<QPrismoWidget> viewer;
};

// With an aperture of zero all lens samples look from the same point, so the mean of 12 equal
// frames must give back that frame, whatever the focus is. Any rounding loss in the accumulation
// shows up here.
TEST_F(DepthOfFieldTest, ApertureZeroAveragesToExactlyThePlainView) {
    for (const SceneCase& scene : kScenes) {
        SCOPED_TRACE(scene.what);
        ASSERT_NO_FATAL_FAILURE(open(scene));
        const QImage sharp = plain();
        refocus(0.0, 2.0, 12, 12);
        const QImage averaged = grab();
        // Without this count the test would also pass if the effect had not run at all, since the
        // expected picture is the plain one.
        EXPECT_EQ(viewer->refocusSamplesDone(), 12);
        gltest::PictureThresholds exact;
        exact.maxDifference = 0;
        gltest::expectPictureClose(averaged, sharp, exact,
                                   QStringLiteral("dof-zero-%1").arg(scene.layers));
    }
}

// Sorts pixels into two groups by their eye distance in the sharp view, then compares how much
// each group changes once the lens average is on.
TEST_F(DepthOfFieldTest, TheFocalPlaneStaysSharpWhileWhatLiesBehindItBlurs) {
    for (const SceneCase& scene : kScenes) {
        SCOPED_TRACE(scene.what);
        ASSERT_NO_FATAL_FAILURE(open(scene));
        const QImage sharp = plain();
        // One distance per pixel; pixels that show no object have a value that is not finite and
        // are left out of the statistics below.
        const std::vector<double> distance = viewer->eyeDistances();
        std::vector<double> object;
        for (double d : distance)
            if (std::isfinite(d)) object.push_back(d);
        ASSERT_GT(object.size(), 1000u);
        // Sorting turns positions into percentiles: of 4000 drawn pixels, object[400] has a tenth
        // of them nearer. The printed range and median rely on the order too.
        std::sort(object.begin(), object.end());
        // Focus on the front: the nearest tenth of what is drawn.
        const double focus = object[object.size() / 10];
        std::printf("[ figures  ] %s: eye distances %.3f to %.3f, median %.3f\n", scene.what,
                    object.front(), object.back(), object[object.size() / 2]);
        refocus(0.5, focus, 32, 32);
        const QImage blurred = grab();
        ASSERT_TRUE(viewer->refocusConverged());

        // Pixels whose whole neighbourhood lies on the focal plane, or far behind it.
        const auto around = [&](int x, int y, auto&& test) {
            // Stops at the first neighbour that fails. The loops below run from 1 to kSize - 2,
            // which keeps all nine lookups inside the picture.
            for (int v = y - 1; v <= y + 1; ++v)
                for (int u = x - 1; u <= x + 1; ++u)
                    if (!test(distance[size_t(v * kSize + u)])) return false;
            return true;
        };
        double onPlane = 0, behindChange = 0, sharpContrast = 0, blurredContrast = 0;
        int onPlaneCount = 0, behindCount = 0;
        for (int y = 1; y < kSize - 1; ++y)
            for (int x = 1; x < kSize - 1; ++x) {
                const double difference = channelDifference(blurred.pixel(x, y), sharp.pixel(x, y));
                // Testing the whole 3 by 3 block leaves out silhouettes, where blurred colour from
                // another depth spills onto a pixel that is itself in focus. In the second test an
                // infinite distance counts as behind, a NaN does not.
                if (around(x, y, [&](double d) { return std::abs(d - focus) < 0.03; })) {
                    onPlane += difference;
                    ++onPlaneCount;
                } else if (around(x, y, [&](double d) { return d > focus + 0.2; })) {
                    behindChange += difference;
                    // Local contrast is the step to the right neighbour plus the step to the lower
                    // one. Blur flattens these steps even where the mean colour hardly moves.
                    sharpContrast += channelDifference(sharp.pixel(x, y), sharp.pixel(x + 1, y)) +
                                     channelDifference(sharp.pixel(x, y), sharp.pixel(x, y + 1));
                    blurredContrast +=
                        channelDifference(blurred.pixel(x, y), blurred.pixel(x + 1, y)) +
                        channelDifference(blurred.pixel(x, y), blurred.pixel(x, y + 1));
                    ++behindCount;
                }
            }
        // Both counts are divisors below, and a handful of pixels would make the means say little.
        ASSERT_GT(onPlaneCount, 20);
        ASSERT_GT(behindCount, 100);
        onPlane /= onPlaneCount;
        behindChange /= behindCount;
        std::printf("[ figures  ] %s: focus %.3f; %d pixels on the plane change %.2f grey levels, "
                    "%d behind it %.2f; their local contrast %.2f sharp, %.2f blurred\n",
                    scene.what, focus, onPlaneCount, onPlane, behindCount, behindChange,
                    sharpContrast / behindCount, blurredContrast / behindCount);
        EXPECT_LT(onPlane, 4.0);
        EXPECT_GT(behindChange, 2.0 * onPlane);
        // The plain sums can be compared because both run over the same pixels; dividing by
        // behindCount would not change the ratio.
        EXPECT_LT(blurredContrast, 0.7 * sharpContrast);
        // HasFailure covers the whole test, so a failure in the first scene also saves the
        // pictures of the second.
        if (HasFailure()) {
            gltest::saveForInspection(blurred, QStringLiteral("dof-blurred-%1").arg(scene.layers));
            gltest::saveForInspection(sharp, QStringLiteral("dof-sharp-%1").arg(scene.layers));
        }
    }
}

TEST_F(DepthOfFieldTest, AccumulationConvergesAndAnyChangeOfViewStartsOverSharp) {
    ASSERT_NO_FATAL_FAILURE(open(kScenes[0]));
    refocus(0.3, 0.0, 64, 1);
    // The first paint shows the plain view alone.
    const QImage sharp = plain();
    gltest::PictureThresholds exact;
    exact.maxDifference = 0;
    gltest::expectPictureClose(grab(), sharp, exact, QStringLiteral("dof-first"));
    EXPECT_EQ(viewer->refocusSamplesDone(), 1);

    // Doubling the samples changes the picture less and less.
    QImage previous = grab();
    std::vector<double> changes;
    // Each round adds as many samples as are already there: 2 to 4, 8, 16, 32 and 64, five changes
    // in all. Altering samplesPerPaint must not restart the sum, which the count after each grab
    // confirms.
    for (int done = 2; done < 64; done *= 2) {
        QPrismoWidgetProbe::state(*viewer).refocus.samplesPerPaint = done;
        const QImage next = grab();
        ASSERT_EQ(viewer->refocusSamplesDone(), 2 * done);
        changes.push_back(ImageCompare::compare(next, previous).meanAbsoluteError);
        std::printf("[ figures  ] %d to %d samples: mean change %.3f\n", done, 2 * done,
                    changes.back());
        previous = next;
    }
    EXPECT_TRUE(viewer->refocusConverged());
    // Starts at 2, so the first two changes are not compared with each other; the check after the
    // loop ties the last change to the first instead.
    for (size_t i = 2; i < changes.size(); ++i)
        EXPECT_LT(changes[i], changes[i - 1]) << i;
    EXPECT_LT(changes.back(), 0.5 * changes.front());

    // A converged picture stays as it is until the view changes; then the sum
    // starts over from the new plain view.
    QPrismoWidgetProbe::state(*viewer).refocus.samplesPerPaint = 1;
    gltest::expectPictureClose(grab(), previous, exact, QStringLiteral("dof-converged"));
    // Each action writes straight into the state without calling the viewer, so the next paint has
    // to notice the change by itself. The actions are not undone and build on one another.
    const struct {
        const char* what;
        std::function<void()> change;
    } changes2[] = {
        {"turn",
         [&] { QPrismoWidgetProbe::state(*viewer).camera.arcBall.rotate(0.1, CVector(0, 1, 0)); }},
        {"zoom", [&] { QPrismoWidgetProbe::state(*viewer).camera.zoom *= 1.1; }},
        {"pan", [&] { QPrismoWidgetProbe::state(*viewer).camera.panX += 0.05; }},
        {"focus",
         [&] {
             QPrismoWidgetProbe::state(*viewer).refocus.focus =
                 QPrismoWidgetProbe::state(*viewer).camera.viewDistance - 0.2;
         }},
    };
    for (const auto& c : changes2) {
        SCOPED_TRACE(c.what);
        // Whatever count the case before left behind, 64 samples in one paint are enough to
        // converge.
        QPrismoWidgetProbe::state(*viewer).refocus.samplesPerPaint = 64;
        grab();
        ASSERT_TRUE(viewer->refocusConverged());
        c.change();
        // One sample per paint, so the restarted picture holds the first sample alone and can be
        // compared exactly with the plain view.
        QPrismoWidgetProbe::state(*viewer).refocus.samplesPerPaint = 1;
        const QImage restarted = grab();
        EXPECT_EQ(viewer->refocusSamplesDone(), 1);
        gltest::expectPictureClose(restarted, plain(), exact,
                                   QStringLiteral("dof-restart-%1").arg(c.what));
    }
}

TEST_F(DepthOfFieldTest, ShiftClickFocusesOnTheDepthUnderTheCursor) {
    for (const SceneCase& scene : kScenes) {
        SCOPED_TRACE(scene.what);
        ASSERT_NO_FATAL_FAILURE(open(scene));
        refocus(0.2, 3.5, 8, 8);
        const std::vector<double> distance = viewer->eyeDistances();
        const auto nearest =
            std::min_element(distance.begin(), distance.end(), [](double a, double b) {
                // Orders finite distances before all others: 2 comes before infinity, infinity not
                // before 2. A bare a < b would give no valid order if a NaN were among them.
                return std::isfinite(a) && (!std::isfinite(b) || a < b);
            });
        ASSERT_TRUE(std::isfinite(*nearest));
        // The inverse of y * kSize + x: index 300 is the pixel (44, 2).
        const int index = int(nearest - distance.begin());
        const QPoint front(index % kSize, index / kSize);
        EXPECT_GT(*nearest, QPrismoWidgetProbe::state(*viewer).camera.viewDistance - 1.0);
        EXPECT_LT(*nearest, QPrismoWidgetProbe::state(*viewer).camera.viewDistance);

        // The corner shows the background: the focus stays.
        // (QTest clicks the widget's centre for a null point.)
        ASSERT_FALSE(std::isfinite(distance[size_t(kSize + 1)]));
        // Pixel (1, 1) is index 129, just checked to hold no object.
        QTest::mouseClick(viewer.get(), Qt::LeftButton, Qt::ShiftModifier, QPoint(1, 1));
        EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).refocus.focus, 3.5);
        // A copy taken after the corner click, so the comparison below covers the click on the
        // object.
        const ViewCamera before = viewer->camera();
        QTest::mouseClick(viewer.get(), Qt::LeftButton, Qt::ShiftModifier, front);
        EXPECT_NEAR(QPrismoWidgetProbe::state(*viewer).refocus.focus, *nearest, 1e-9);
        // The click turned nothing.
        EXPECT_EQ(viewer->camera().modelView(), before.modelView());
        // Without the depth of field a Shift-click leaves the focus alone.
        QPrismoWidgetProbe::state(*viewer).refocus.enabled = false;
        // Back to the marker value; otherwise the focus would already equal the clicked depth and
        // an unwanted update would go unnoticed.
        QPrismoWidgetProbe::state(*viewer).refocus.focus = 3.5;
        QTest::mouseClick(viewer.get(), Qt::LeftButton, Qt::ShiftModifier, front);
        EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).refocus.focus, 3.5);
    }
}

TEST_F(DepthOfFieldTest, StereoIsDrawnWithoutDepthOfField) {
    ASSERT_NO_FATAL_FAILURE(open(kScenes[0]));
    QPrismoWidgetProbe::state(*viewer).stereo = StereoMode::Anaglyph;
    const QImage anaglyph = plain();
    refocus(0.3, 0.0, 16, 16);
    gltest::PictureThresholds exact;
    exact.maxDifference = 0;
    gltest::expectPictureClose(grab(), anaglyph, exact, QStringLiteral("dof-stereo"));
    // A count of zero shows that no accumulation ran, rather than one that happened to give the
    // same picture.
    EXPECT_EQ(viewer->refocusSamplesDone(), 0);
}

} // namespace
