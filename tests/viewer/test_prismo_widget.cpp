// The viewer widget's initial state and its animation commands.
#include "QPrismoWidget.h"
#include "QPrismoWidgetProbe.h"

#include <QDomDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The widget is never shown or given a scene, so these checks see only what construction leaves
// behind.
TEST(PrismoWidgetTest, StartsWithTheDocumentedState) {
    QPrismoWidget viewer(nullptr);
    EXPECT_TRUE(QPrismoWidgetProbe::state(viewer).lightFieldName.isNull());
    for (QRenderTarget* target : QPrismoWidgetProbe::layerTargets(viewer))
        EXPECT_EQ(target, nullptr);
    EXPECT_EQ(QPrismoWidgetProbe::compositeFragmentProgram(viewer), nullptr);
    EXPECT_EQ(QPrismoWidgetProbe::compositeVertexProgram(viewer), nullptr);
    EXPECT_TRUE(QPrismoWidgetProbe::compositeFragmentParameters(viewer).isEmpty());
    EXPECT_EQ(QPrismoWidgetProbe::renderObject(viewer), nullptr);
    EXPECT_EQ(QPrismoWidgetProbe::state(viewer).scene, SceneKind::Animation);
    EXPECT_EQ(QPrismoWidgetProbe::state(viewer).stereo, StereoMode::Mono);
    // Comparing with std::nullopt separates "no orientation was given" from an identity matrix,
    // which a scene can also produce.
    EXPECT_EQ(QPrismoWidgetProbe::state(viewer).orientation, std::nullopt);
    EXPECT_FALSE(QPrismoWidgetProbe::state(viewer).animation.running);
    EXPECT_EQ(QPrismoWidgetProbe::state(viewer).animation.frame, 0);
    EXPECT_EQ(QPrismoWidgetProbe::state(viewer).animation.step, 1);
    EXPECT_EQ(QPrismoWidgetProbe::state(viewer).animation.range, 0);
    EXPECT_TRUE(QPrismoWidgetProbe::state(viewer).animation.ranges.isEmpty() &&
                QPrismoWidgetProbe::state(viewer).layers.names.isEmpty() &&
                QPrismoWidgetProbe::state(viewer).layers.indices.isEmpty());
    // The first weight is already 1 although no layers are listed yet, so the four weights add up
    // to 1 from the start.
    EXPECT_EQ(QPrismoWidgetProbe::state(viewer).layers.weights,
              (std::array<double, 4>{1.0, 0.0, 0.0, 0.0}));
    // -1 lies outside the weight indices 0 to 3, so no slider counts as selected.
    EXPECT_EQ(QPrismoWidgetProbe::state(viewer).layers.selectedSlider, -1);
    EXPECT_TRUE(QPrismoWidgetProbe::allLayersDirty(viewer));
    EXPECT_FALSE(QPrismoWidgetProbe::state(viewer).layers.normalizeWeights);
    // The camera: the bounding sphere of radius 1.1 in view, then zoomed in by 1.5.
    EXPECT_DOUBLE_EQ(QPrismoWidgetProbe::state(viewer).camera.sceneRadius, 1.1);
    EXPECT_DOUBLE_EQ(QPrismoWidgetProbe::state(viewer).camera.zoom, 1.5);
    // A sphere of radius r touches a cone of half angle a at distance r / sin(a), here 1.1 /
    // sin(22.5 degrees), about 2.874. The tolerance of 1e-9 also fixes the divisor at 180/pi: with
    // 57.295 the distance would be off by more than 1e-5.
    EXPECT_NEAR(QPrismoWidgetProbe::state(viewer).camera.viewDistance,
                1.1 / std::sin(22.5 / 57.29577951308232), 1e-9);
}

TEST(PrismoWidgetTest, ParallelFrontAndUpLeaveTheOrientationAlone) {
    // Such an orientation would flatten the light field; it is refused with a warning.
    static QStringList warnings;
    // The list is static so that the handler below can reach it without a capture. It therefore
    // outlives one run of the test and has to be emptied for a repeated run.
    warnings.clear();
    // Only a lambda without captures converts to the plain function pointer that
    // qInstallMessageHandler takes.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    for (const char* attributes : {"front=\"0,1,0\" up=\"0,2,0\"", "front=\"\"", "up=\"0,0,0\""}) {
        QPrismoWidget viewer(nullptr);
        QDomDocument doc;
        doc.setContent(QStringLiteral("<MultiLightField><Orientation %1/></MultiLightField>")
                           .arg(QLatin1String(attributes)));
        viewer.setScene(doc.documentElement());
        // The matrix is dereferenced below, so an absent one has to end the test here.
        ASSERT_NE(QPrismoWidgetProbe::state(viewer).orientation, std::nullopt) << attributes;
        // In a flat 4 x 4 matrix the indices 0, 5, 10 and 15 form the diagonal, so i % 5 == 0
        // describes the identity.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ((*QPrismoWidgetProbe::state(viewer).orientation)[size_t(i)],
                      i % 5 == 0 ? 1.0 : 0.0)
                << attributes << " " << i;
    }
    // The handler is process-wide and would go on collecting the messages of later tests.
    qInstallMessageHandler(previous);
    // One warning is expected for each of the three documents. The filter keeps unrelated messages
    // out of the count.
    EXPECT_EQ(warnings.filter(QStringLiteral("Orientation")).size(), 3);
}

struct StepCase {
    // Here frame is where the viewer stands before the first step, and only the sign of step is
    // used. The expected list holds the frame after each single step.
    int start, end, frame, step;
    std::vector<int> expected;
};

TEST(PrismoWidgetTest, AnimationStepsWrapAroundTheRange) {
    // In the first case 2 goes to 3 and 4, then 5 > 4 wraps to 2. In reverse, 2 - 1 = 1 lies below
    // the range and gives its end, 4. A range of one frame stays at 3, since 4 > 3 returns to the
    // start.
    const StepCase cases[] = {
        {2, 4, 2, +1, {3, 4, 2, 3}}, {2, 4, 2, -1, {4, 3, 2, 4}},
        {5, 9, 0, +1, {9, 5, 6, 7}}, // a frame below the range goes to its end
        {5, 9, 12, -1, {5, 9, 8}},   // above it: 11 > 9 gives the start
        {3, 3, 3, +1, {3, 3}},
    };
    for (const StepCase& c : cases) {
        QPrismoWidget viewer(nullptr);
        QPrismoWidgetProbe::state(viewer).animation.ranges.append(
            {c.start, c.end, QStringLiteral("range")});
        // The selected range keeps its initial index 0. If a wrap moved on to the next range,
        // frames from 100 upwards would turn up in the results.
        QPrismoWidgetProbe::state(viewer).animation.ranges.append(
            {100, 200, QStringLiteral("never played")});
        QPrismoWidgetProbe::state(viewer).animation.frame = c.frame;
        if (c.step > 0)
            viewer.animationForward();
        else
            viewer.animationReverse();
        std::vector<int> frames;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            viewer.animationStep();
            frames.push_back(QPrismoWidgetProbe::state(viewer).animation.frame);
        }
        EXPECT_EQ(frames, c.expected) << "range " << c.start << "-" << c.end << " from " << c.frame;
    }
}

TEST(PrismoWidgetTest, StepRepaintsOnlyWhileStoppedAndDirectionAlonePaintsNothing) {
    QPrismoWidget viewer(nullptr);
    viewer.resize(64, 64);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    // Paints still queued from showing the window must be delivered before the baseline is taken,
    // or they would be counted against the commands below.
    QCoreApplication::processEvents();
    const int painted = viewer.frameCount();

    viewer.animationStep(); // no ranges: nothing at all
    viewer.animationForward();
    viewer.animationReverse();
    // A repaint that was merely scheduled would surface here, so the unchanged count rules out
    // deferred paints as well as immediate ones.
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.frameCount(), painted);
    // Forward was called first and reverse second, so the later command decides the direction.
    EXPECT_EQ(QPrismoWidgetProbe::state(viewer).animation.step, -1);

    QPrismoWidgetProbe::state(viewer).animation.ranges.append({0, 3, QString()});
    viewer.animationStep();
    // No events are processed between the step and this check, so the paint must have happened
    // inside the call.
    EXPECT_EQ(viewer.frameCount(), painted + 1) << "a step while stopped repaints at once";

    QPrismoWidgetProbe::state(viewer).animation.running = true;
    viewer.animationStep();
    // Draining the queue makes sure the running step has not scheduled a repaint of its own
    // either.
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.frameCount(), painted + 1) << "the timer repaints a running animation";
}

} // namespace
