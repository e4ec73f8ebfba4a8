// Opening a light field shows its coarsest level as soon as that level's
// cameras are in their textures and refines level by level: the pictures the
// window shows during the load are, as pictures, those of a full load drawn at
// the same level; Cancel after the first picture puts the previous scene back.
#include "QPrismoWidgetProbe.h"
#include "QPrismoWindow.h"

#include "GLTestSupport.h"
#include "ImageCompare.h"
#include "MadeLightFieldTest.h"
#include "PictureCheck.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"

#include <QImage>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace {

class ProgressiveLoad : public fixtures::MadeLightFieldTest {
protected:
    static void SetUpTestSuite() {
        // 642 cameras of 128 pixels, four levels: the cameras go up in several
        // batches, level 0's (the first 12) in the first.
        linkForSuite("demo3", {"demo.lfs"});
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MadeLightFieldTest::SetUp());
        window.resize(160, 160);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.viewer()->grabFrameBuffer(false);
        window.setErrorReporter([this](const QString&, const QString& text) { errors += text; });
    }
    void TearDown() override {
        if (QRenderObject* object = QPrismoWidgetProbe::renderObject(*window.viewer())) {
            window.viewer()->makeCurrent();
            object->release();
            window.viewer()->doneCurrent();
        }
    }
    // While a load lets events through: the level the view draws now (−1 for
    // none), or -2 when no load is going on.
    int levelDrawableNow() {
        const QLightFieldRenderObject* object = window.viewer()->lightFieldObject();
        if (!object || !object->lightFieldData || !object->lightFieldData->loading()) return -2;
        return object->loadedLevel(4, 0);
    }
    QImage pictureAtLevel(int level) {
        window.viewer()->changeState([level](ViewerState& s) {
            s.levelOfDetail = level < 0 ? LevelOfDetail::finest() : LevelOfDetail::fixed(level);
        });
        return window.viewer()->grabFrameBuffer(false);
    }

    QPrismoWindow window;
    QString errors;
};

// The level a picture draws follows what the upload queue says is in the
// textures: said too early (cameras of batches not yet up), the pictures show
// holes that the same level drawn after the load does not.
TEST_F(ProgressiveLoad, PicturesDuringTheLoadAreTheLevelsOfTheFullLoad) {
    // Each level's first picture while the load goes on, grabbed from the
    // window at the moments the load lets events through.
    std::map<int, QImage> during;
    std::map<int, int> drawn; // level asked of the view: the level the render object drew
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const int level = levelDrawableNow();
        if (level < 0 || during.count(level)) return;
        during[level] = window.viewer()->grabFrameBuffer(false);
        drawn[level] = window.viewer()->lightFieldObject()->levelDrawn();
    });
    poll.start();
    ASSERT_TRUE(window.openFile(path("demo.lfs"))) << errors.toStdString();
    poll.stop();
    ASSERT_FALSE(during.empty()) << "no picture before the load ended";
    EXPECT_EQ(during.begin()->first, 0) << "the first picture is the coarsest level's";
    EXPECT_EQ(during.rbegin()->first, 3) << "the last one is the finest level's";
    EXPECT_GE(during.size(), 3u) << "refined level by level";
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty())
        << window.statusBar()->currentMessage().toStdString();
    for (const auto& [level, picture] : during) {
        SCOPED_TRACE(level);
        EXPECT_EQ(drawn[level], level);
        const QImage full = pictureAtLevel(level);
        gltest::PictureThresholds close;
        close.minPsnr = 45.0; // equal pictures have an infinite PSNR
        gltest::expectPictureClose(picture, full, close,
                                   QStringLiteral("progressive-level-%1").arg(level));
        // Not the background alone: the object is there.
        EXPECT_GT(ImageCompare::compare(picture, QImage(picture.size(), picture.format()))
                      .differingPixels,
                  picture.width() * picture.height() / 20);
    }
    // The coarse pictures differ from the finest: they are other levels.
    EXPECT_LT(ImageCompare::compare(during.begin()->second, during.rbegin()->second).psnr, 45.0);

    // The last picture is the one of a load that draws nothing before it ends
    // (a hidden window's load lets no events through).
    const QImage progressive = pictureAtLevel(-1);
    window.hide();
    ASSERT_TRUE(window.openFile(path("demo.lfs"))) << errors.toStdString();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    gltest::PictureThresholds exact;
    exact.maxDifference = 0;
    gltest::expectPictureClose(progressive, window.viewer()->grabFrameBuffer(false), exact,
                               QStringLiteral("progressive-final"));
}

TEST_F(ProgressiveLoad, CancelAfterTheFirstPictureKeepsThePreviousScene) {
    ASSERT_TRUE(window.openFile(path("demo.lfs")));
    window.viewer()->changeState([](ViewerState& s) { s.camera.orbit(40, 0); });
    const QImage before = window.viewer()->grabFrameBuffer(false);
    bool cancelledAfterPicture = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (cancelledAfterPicture || levelDrawableNow() < 0) return;
        window.viewer()->grabFrameBuffer(false); // the new light field's coarse picture
        if (auto* progress = window.findChild<QProgressDialog*>()) {
            progress->cancel();
            cancelledAfterPicture = true;
        }
    });
    poll.start();
    EXPECT_FALSE(window.openFile(path("demo.lfs")));
    poll.stop();
    ASSERT_TRUE(cancelledAfterPicture);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    EXPECT_TRUE(window.statusBar()->currentMessage().contains(QStringLiteral("cancelled")));
    gltest::PictureThresholds exact;
    exact.maxDifference = 0;
    gltest::expectPictureClose(window.viewer()->grabFrameBuffer(false), before, exact,
                               QStringLiteral("progressive-cancelled"));
}

} // namespace
