// The ground truth in the window: the traced reference of the pose shown (the
// same picture lfkit reference traces), kept until the pose changes, the
// difference heat map with its figures, and what happens without a capture record.
#include "QPrismoWidgetProbe.h"
#include "QPrismoWindow.h"

#include "CameraView.h"
#include "GLTestSupport.h"
#include "GroundTruthView.h"
#include "ImageCompare.h"
#include "MadeLightFieldTest.h"
#include "PictureCheck.h"
#include "QRenderObject.h"
#include "SafeFileWrite.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// Opens small made light fields in a real window, switches between the truth, the heat map and the
// wipe through their actions, and checks the picture label that covers the view. A trace runs
// while the event loop does and ends with a signal, so the tests trigger an action or turn the
// camera, wait with traced(), and only then read the reference. The expected pictures come from
// the lfkit program, run on the camera that the viewer reports at that moment.
constexpr int kTraceMs = 120000;

// The files are made once for the suite, while each test gets a window of its own. Tests that need
// a record open demo.xml or the demo.lfs beside it; bare.lfs has no document of its name, and
// gone.xml has a record that cannot be traced.
class GroundTruthWindow : public fixtures::MadeLightFieldTest {
protected:
    static void SetUpTestSuite() {
        linkForSuite("demo3", {"demo.lfs", "demo.xml"});
        if (!s_madeFiles) return;
        // The same light field without the document beside it, and a document
        // whose model has gone.
        s_madeFiles = QFile::link(path("demo.lfs"), path("bare.lfs"));
        // The light field named here is the real demo.lfs, so the document opens normally and the
        // missing model only matters once a trace is asked for.
        writeFileSafely(
            path("gone.xml"),
            QByteArray(R"(<MultiLightField><LightField name="gone"/><Capture model="gone.obj"/>
                             <OpenGL><LightField name="gone" file="demo.lfs"/></OpenGL>
                           </MultiLightField>)"));
    }
    void SetUp() override {
        // A fatal failure in the base set-up returns only from that function; the wrapper makes
        // this one stop as well.
        ASSERT_NO_FATAL_FAILURE(MadeLightFieldTest::SetUp());
        // An error the window reports fails the test with its text, instead of bringing up a box
        // that waits for a user.
        window.setErrorReporter([](const QString& title, const QString& text) {
            ADD_FAILURE() << qPrintable(title) << ": " << qPrintable(text);
        });
        window.resize(180, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
        // The object's GL resources can be given back only while the viewer's context is current.
        // The window is a member, so it still exists here and is destroyed after this.
        if (QRenderObject* object = QPrismoWidgetProbe::renderObject(*window.viewer())) {
            window.viewer()->makeCurrent();
            object->release();
            window.viewer()->doneCurrent();
        }
    }

    GroundTruthView* truth() { return window.groundTruth(); }
    QLabel* shownPicture() {
        return window.viewer()->findChild<QLabel*>(QStringLiteral("groundTruthPicture"));
    }
    // Turns on from the present camera, not from the first pose, and paints at once, so the window
    // has seen the new pose when this returns.
    void turn(double yaw, double pitch) {
        ViewCamera camera = window.viewer()->camera();
        camera.orbit(yaw, pitch);
        window.viewer()->setCamera(camera);
        window.viewer()->updateGL();
    }
    // Waits for the tracing of the current pose, which starts once the pose has rested.
    bool traced() {
        // The spy sees only signals sent after this line, so call this right after the step that
        // starts the trace, with no event loop run in between. True means that the trace has
        // ended, not that it gave a picture: with a missing model the signal comes too and the
        // reference is null.
        QSignalSpy ready(truth(), &GroundTruthView::referenceReady);
        return ready.wait(kTraceMs);
    }
    // What `lfkit reference` traces, with its default samples, for the viewer's camera now.
    QImage lfkitReference(const QString& name) {
        const QString camera = path(name + QStringLiteral(".json"));
        // The camera is taken at the time of the call, so call this before the view is turned
        // again.
        writeFileSafely(camera, window.viewer()->cameraView().toJson());
        const QString out = path(name + QStringLiteral(".png"));
        if (!gltest::runTool(QStringLiteral(LFKIT_PATH),
                             {"reference", "--demo", "--camera", camera, "-o", out}))
            return QImage();
        return QImage(out);
    }

    QPrismoWindow window;
};

TEST_F(GroundTruthWindow, TruthIsLfkitsReferenceOfThePoseAndIsKeptUntilThePoseChanges) {
    ASSERT_TRUE(window.openFile(path("demo.lfs")));
    ASSERT_TRUE(truth()->truthAction()->isEnabled()) << "the document beside it has the record";
    window.viewer()->setNearestCameraShown(true);
    // A frame is painted and the pending events run before the caption is looked up and expected
    // to be visible.
    window.viewer()->grabFrameBuffer(false);
    QCoreApplication::processEvents();
    const auto* caption =
        window.viewer()->findChild<QLabel*>(QStringLiteral("nearestCameraCaption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->isVisible());
    turn(25, 10);
    truth()->truthAction()->trigger();
    ASSERT_TRUE(traced());
    const QImage first = truth()->reference();
    const CameraView view = window.viewer()->cameraView();
    ASSERT_EQ(first.size(), QSize(view.width, view.height));
    EXPECT_TRUE(shownPicture()->isVisible());
    EXPECT_FALSE(caption->isVisible()) << "the inset lies under the picture, and its caption";
    const QImage expected = lfkitReference(QStringLiteral("first"));
    ASSERT_FALSE(expected.isNull());
    // The PSNR is infinite only when the mean squared error is 0, so this asks for equality in
    // every pixel, not for a close match.
    EXPECT_TRUE(std::isinf(ImageCompare::compare(first, expected).psnr))
        << "the same tracer and the same camera";

    // Off and on again at the same pose: shown at once, nothing traced.
    truth()->truthAction()->trigger();
    EXPECT_FALSE(shownPicture()->isVisible());
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(truth()->mode(), GroundTruthView::Mode::LightField);
    truth()->truthAction()->trigger();
    // Asked straight after the trigger, with no event loop run, so the picture must come from the
    // reference kept.
    EXPECT_FALSE(truth()->tracing());
    EXPECT_TRUE(shownPicture()->isVisible());

    // A new pose hides the old picture and traces the new one.
    turn(-40, 0);
    // The old picture must go with the turn itself, before the new trace has ended; otherwise it
    // would lie over a view it does not belong to.
    EXPECT_FALSE(shownPicture()->isVisible());
    ASSERT_TRUE(traced());
    EXPECT_TRUE(shownPicture()->isVisible());
    const QImage second = truth()->reference();
    // Shows that the second signal brought a new picture and not the one kept from the first pose.
    EXPECT_FALSE(second == first);
    EXPECT_TRUE(
        std::isinf(ImageCompare::compare(second, lfkitReference(QStringLiteral("second"))).psnr));
}

TEST_F(GroundTruthWindow, HeatMapIsBlackWhereTheViewIsTrueAndTheFiguresAreInTheStatusBar) {
    ASSERT_TRUE(window.openFile(path("demo.xml")));
    truth()->heatMapAction()->trigger();
    EXPECT_FALSE(truth()->truthAction()->isChecked());
    ASSERT_TRUE(traced());
    const QImage view = window.grabPicture();
    const QImage reference = truth()->reference();
    const int64_t agreeing = gltest::expectHeatBlackWhereEqual(view, reference, truth()->heatMap());
    // The count of equal pixels must lie strictly between none and all. With none the black half
    // of the check would have tested nothing, and with all of them the coloured half.
    EXPECT_GT(agreeing, 0);
    EXPECT_LT(agreeing, int64_t(view.width()) * view.height()) << "a light field is not its model";
    const ImageComparison& figures = truth()->comparison();
    // 20 dB means a root mean square error of a tenth of the full range, as 20 · log10(10) = 20.
    EXPECT_GT(figures.objectPsnr, 20.0);
    EXPECT_GT(figures.silhouette, 0.95);
    // The expected text is formatted from the same comparison by figures(), so a change of format
    // there needs no change here.
    EXPECT_TRUE(truth()->statusText().contains(GroundTruthView::figures(figures)))
        << qPrintable(truth()->statusText());
    EXPECT_TRUE(shownPicture()->isVisible());

    // The colour legend lies over the heat map, in the bottom left corner, its
    // ramp from the colour of equal pixels to that of the largest difference;
    // the heat map itself is untouched.
    auto* legend = window.viewer()->findChild<QWidget*>("heatMapLegend");
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(legend->isVisible());
    EXPECT_TRUE(window.viewer()->rect().contains(legend->geometry()));
    EXPECT_GT(legend->geometry().top(), window.viewer()->height() / 2);
    // Grabbing the widget draws its children too, so the legend is in this picture. Widget
    // coordinates are used as pixel positions below, which holds at a device pixel ratio of 1.
    const QImage shown = window.viewer()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Both points lie 6 pixels in from the legend's sides and 8 below its top, so they must move
    // if the ramp's place in the legend changes.
    const QPoint barLeft = legend->geometry().topLeft() + QPoint(6, 8);
    const QPoint barRight = legend->geometry().topRight() + QPoint(-6, 8);
    const struct {
        QPoint at;
        QRgb colour;
    } ends[] = {{barLeft, ImageCompare::heatColour(0)}, {barRight, ImageCompare::heatColour(255)}};
    for (const auto& end : ends) {
        const QRgb got = shown.pixel(end.at);
        // The samples are taken near the ends of the ramp, so the three channels together may be
        // off by 30, say 10 each.
        EXPECT_LE(std::abs(qRed(got) - qRed(end.colour)) +
                      std::abs(qGreen(got) - qGreen(end.colour)) +
                      std::abs(qBlue(got) - qBlue(end.colour)),
                  30)
            << std::hex << got << " against " << end.colour;
    }
    // This reads the label's own pixmap and not the grabbed window, so the legend drawn over it
    // does not count.
    EXPECT_EQ(shownPicture()->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
              truth()->heatMap().convertToFormat(QImage::Format_RGB32));

    // The truth entry replaces the heat map with the reference, without the legend.
    truth()->truthAction()->trigger();
    EXPECT_FALSE(truth()->heatMapAction()->isChecked());
    EXPECT_FALSE(legend->isVisible());
    EXPECT_TRUE(
        std::isinf(ImageCompare::compare(shownPicture()->pixmap().toImage(), reference).psnr));
}

TEST_F(GroundTruthWindow, TheWipeShowsTheViewLeftOfTheDividerAndTheTruthRightOfIt) {
    ASSERT_TRUE(window.openFile(path("demo.xml")));
    turn(30, 15);
    truth()->wipeAction()->trigger();
    EXPECT_FALSE(truth()->truthAction()->isChecked());
    EXPECT_FALSE(truth()->heatMapAction()->isChecked());
    ASSERT_TRUE(traced());
    const QImage view = window.grabPicture().convertToFormat(QImage::Format_RGB32);
    const QImage reference = truth()->reference().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(view.size(), reference.size());
    // If the two pictures were equal, every split would pass the checks below.
    ASSERT_FALSE(view == reference) << "a light field is not its model";
    auto* divider = window.viewer()->findChild<QWidget*>(QStringLiteral("wipeDivider"));
    ASSERT_NE(divider, nullptr);
    ASSERT_TRUE(divider->isVisible());
    EXPECT_TRUE(shownPicture()->isVisible());
    // Columns [0, split) are the light field's, [split, width) the truth's.
    const auto expectSplitAt = [&](int split) {
        // Read afresh on each call, because the label's picture changes with the split.
        const QImage shown =
            shownPicture()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), view.size());
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QImage& from = x < split ? view : reference;
                if (shown.pixel(x, y) != from.pixel(x, y)) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " not the "
                                  << (x < split ? "light field's" : "truth's") << " (split "
                                  << split << ")";
                    // One wrong pixel is enough; without the return a misplaced split would report
                    // thousands.
                    return;
                }
            }
    };
    ASSERT_DOUBLE_EQ(truth()->wipePosition(), 0.5);
    // lround rounds halves away from zero: a view 181 pixels wide splits at 90.5, which becomes
    // 91.
    expectSplitAt(int(std::lround(0.5 * view.width())));
    // Dragged to a quarter of the view's width: the split follows, nothing is traced again.
    const int viewWidth = window.viewer()->width();
    const QPoint grip(divider->width() / 2, divider->height() / 2);
    QTest::mousePress(divider, Qt::LeftButton, Qt::NoModifier, grip);
    // A move is caused by no button, hence NoButton, but the left one is in the set held down,
    // which makes this a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip - QPoint(viewWidth / 4, 0)),
                     divider->mapToGlobal(QPointF(grip - QPoint(viewWidth / 4, 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(divider, &move);
    QTest::mouseRelease(divider, Qt::LeftButton, Qt::NoModifier, grip - QPoint(viewWidth / 4, 0));
    // From the middle, a quarter of the width to the left ends at 0.25: at 180 pixels, from 90 by
    // 45 to 45. Two pixels of slack are allowed.
    EXPECT_NEAR(truth()->wipePosition(), 0.25, 2.0 / viewWidth);
    EXPECT_FALSE(truth()->tracing());
    // Uses the position reported and not 0.25, since the drag may have ended a pixel or two beside
    // it.
    expectSplitAt(int(std::lround(truth()->wipePosition() * view.width())));
    EXPECT_NEAR(divider->geometry().center().x(), viewWidth / 4, 2);
    // At either end the wipe is all truth or all light field.
    for (const double share : {0.0, 1.0}) {
        truth()->setWipePosition(share);
        // Share 0 gives split 0, where no column is left of it; share 1 gives the full width,
        // where none is right of it.
        expectSplitAt(int(share * view.width()));
    }
    // Off again: the view shows the light field itself, the divider gone.
    truth()->wipeAction()->trigger();
    EXPECT_FALSE(shownPicture()->isVisible());
    EXPECT_FALSE(divider->isVisible());
}

TEST_F(GroundTruthWindow, WithoutARecordTheEntriesAreOffAndTheKeysSaySo) {
    ASSERT_TRUE(window.openFile(path("bare.lfs")));
    EXPECT_FALSE(truth()->truthAction()->isEnabled());
    EXPECT_FALSE(truth()->heatMapAction()->isEnabled());
    for (Qt::Key key : {Qt::Key_T, Qt::Key_D}) {
        // Cleared before each key, so the message left by T cannot pass for the answer to D.
        window.statusBar()->clearMessage();
        QTest::keyClick(window.viewer(), key);
        EXPECT_TRUE(window.statusBar()->currentMessage().contains("No ground truth"))
            << qPrintable(window.statusBar()->currentMessage());
        EXPECT_EQ(truth()->mode(), GroundTruthView::Mode::LightField);
    }
}

TEST_F(GroundTruthWindow, AMissingModelIsNamedAndNothingIsShown) {
    ASSERT_TRUE(window.openFile(path("gone.xml")));
    // The record alone enables the entry; whether the model can be read shows only when it is
    // traced.
    ASSERT_TRUE(truth()->truthAction()->isEnabled());
    truth()->truthAction()->trigger();
    ASSERT_TRUE(traced());
    EXPECT_TRUE(truth()->statusText().contains("gone.obj")) << qPrintable(truth()->statusText());
    EXPECT_TRUE(truth()->statusText().contains("not there")) << qPrintable(truth()->statusText());
    EXPECT_FALSE(shownPicture()->isVisible());
    EXPECT_TRUE(truth()->reference().isNull());
}

} // namespace
