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
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

constexpr int kTraceMs = 120000;

class GroundTruthWindow : public fixtures::MadeLightFieldTest {
protected:
    static void SetUpTestSuite() {
        linkForSuite("demo3", {"demo.lfs", "demo.xml"});
        if (!s_madeFiles) return;
        // The same light field without the document beside it, and a document
        // whose model has gone.
        s_madeFiles = QFile::link(path("demo.lfs"), path("bare.lfs"));
        writeFileSafely(
            path("gone.xml"),
            QByteArray(R"(<MultiLightField><LightField name="gone"/><Capture model="gone.obj"/>
                             <OpenGL><LightField name="gone" file="demo.lfs"/></OpenGL>
                           </MultiLightField>)"));
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MadeLightFieldTest::SetUp());
        window.setErrorReporter([](const QString& title, const QString& text) {
            ADD_FAILURE() << qPrintable(title) << ": " << qPrintable(text);
        });
        window.resize(180, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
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
    void turn(double yaw, double pitch) {
        ViewCamera camera = window.viewer()->camera();
        camera.orbit(yaw, pitch);
        window.viewer()->setCamera(camera);
        window.viewer()->updateGL();
    }
    // Waits for the tracing of the current pose, which starts once the pose has rested.
    bool traced() {
        QSignalSpy ready(truth(), &GroundTruthView::referenceReady);
        return ready.wait(kTraceMs);
    }
    // What `lfkit reference` traces, with its default samples, for the viewer's camera now.
    QImage lfkitReference(const QString& name) {
        const QString camera = path(name + QStringLiteral(".json"));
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
    EXPECT_TRUE(std::isinf(ImageCompare::compare(first, expected).psnr))
        << "the same tracer and the same camera";

    // Off and on again at the same pose: shown at once, nothing traced.
    truth()->truthAction()->trigger();
    EXPECT_FALSE(shownPicture()->isVisible());
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(truth()->mode(), GroundTruthView::Mode::LightField);
    truth()->truthAction()->trigger();
    EXPECT_FALSE(truth()->tracing());
    EXPECT_TRUE(shownPicture()->isVisible());

    // A new pose hides the old picture and traces the new one.
    turn(-40, 0);
    EXPECT_FALSE(shownPicture()->isVisible());
    ASSERT_TRUE(traced());
    EXPECT_TRUE(shownPicture()->isVisible());
    const QImage second = truth()->reference();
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
    EXPECT_GT(agreeing, 0);
    EXPECT_LT(agreeing, int64_t(view.width()) * view.height()) << "a light field is not its model";
    const ImageComparison& figures = truth()->comparison();
    EXPECT_GT(figures.objectPsnr, 20.0);
    EXPECT_GT(figures.silhouette, 0.95);
    EXPECT_TRUE(truth()->statusText().contains(GroundTruthView::figures(figures)))
        << qPrintable(truth()->statusText());
    EXPECT_TRUE(shownPicture()->isVisible());

    // The truth entry replaces the heat map with the reference.
    truth()->truthAction()->trigger();
    EXPECT_FALSE(truth()->heatMapAction()->isChecked());
    EXPECT_TRUE(
        std::isinf(ImageCompare::compare(shownPicture()->pixmap().toImage(), reference).psnr));
}

TEST_F(GroundTruthWindow, WithoutARecordTheEntriesAreOffAndTheKeysSaySo) {
    ASSERT_TRUE(window.openFile(path("bare.lfs")));
    EXPECT_FALSE(truth()->truthAction()->isEnabled());
    EXPECT_FALSE(truth()->heatMapAction()->isEnabled());
    for (Qt::Key key : {Qt::Key_T, Qt::Key_D}) {
        window.statusBar()->clearMessage();
        QTest::keyClick(window.viewer(), key);
        EXPECT_TRUE(window.statusBar()->currentMessage().contains("No ground truth"))
            << qPrintable(window.statusBar()->currentMessage());
        EXPECT_EQ(truth()->mode(), GroundTruthView::Mode::LightField);
    }
}

TEST_F(GroundTruthWindow, AMissingModelIsNamedAndNothingIsShown) {
    ASSERT_TRUE(window.openFile(path("gone.xml")));
    ASSERT_TRUE(truth()->truthAction()->isEnabled());
    truth()->truthAction()->trigger();
    ASSERT_TRUE(traced());
    EXPECT_TRUE(truth()->statusText().contains("gone.obj")) << qPrintable(truth()->statusText());
    EXPECT_TRUE(truth()->statusText().contains("not there")) << qPrintable(truth()->statusText());
    EXPECT_FALSE(shownPicture()->isVisible());
    EXPECT_TRUE(truth()->reference().isNull());
}

} // namespace
