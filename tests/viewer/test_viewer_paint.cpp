// The viewer's pictures: the anaglyph against two turned mono views, the colour
// mask it leaves, and animation playback over a light field's image sets.
#include "QPrismoWidget.h"
#include "QPrismoWidgetProbe.h"

#include "GLTestSupport.h"
#include "MadeLightFieldTest.h"
#include "PictureCheck.h"
#include "QLightFieldRenderObject.h"
#include "ShownViewer.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

// Both sides of the square test window. The pixel limits below derive from its area of 16384.
constexpr int kSize = 128;

// Each test gets its own viewer, so camera, stereo and animation changes do not carry over, while
// the light field files are linked once for the whole suite.
class ViewerPaint : public fixtures::MadeLightFieldTest {
protected:
    static void SetUpTestSuite() {
        // A demo object for the stereo views; ten turntable sets of 16 px on a
        // coloured background for the animation.
        linkForSuite("viewer", {"demo.lfs", "anim.lfs"});
    }

    void SetUp() override {
        // A fatal failure in the base SetUp only returns from that function. The wrapper makes it
        // end this one too, before a viewer is opened.
        ASSERT_NO_FATAL_FAILURE(MadeLightFieldTest::SetUp());
        viewer = fixtures::showViewer(kSize, kSize);
        ASSERT_TRUE(viewer);
    }
    void TearDown() override { fixtures::dropViewer(viewer); }

    // Sets a scene document whose light field files lie in the test's directory.
    void setScene(const QString& xml) {
        QDomDocument document;
        ASSERT_TRUE(document.setContent(xml));
        QDomElement root = document.documentElement();
        // The documents name their files without a directory, so the paths have to be adjusted
        // before the viewer loads them.
        placeInSuiteDir(root);
        viewer->setScene(root);
        ASSERT_NE(viewer->lightFieldObject(), nullptr);
    }

    // Grabbing draws a new frame, so every call raises frameCount by one. Passing false leaves
    // alpha out of the picture.
    QImage grab() { return viewer->grabFrameBuffer(false); }

    std::unique_ptr<QPrismoWidget> viewer;
};

// The outer LightField picks an entry by name, and the entry of the same name under OpenGL
// supplies the file.
const char* const kSingleDemo = R"(<MultiLightField><LightField name="demo"/>
    <OpenGL><LightField name="demo" file="demo.lfs"/></OpenGL></MultiLightField>)";

struct StereoCase {
    const char* what;
    double yaw, pitch, panX, panY; // degrees; units of sceneRadius / zoom
};

// The expected anaglyph is put together from two ordinary mono pictures, so the test needs no
// stored reference images.
TEST_F(ViewerPaint, AnaglyphShowsThePlusThreeDegreeViewInRedAndTheMinusThreeInCyan) {
    setScene(QString::fromUtf8(kSingleDemo));
    const StereoCase cases[] = {{"front", 0, 0, 0, 0}, {"turned and panned", 25, 15, 0.4, -0.3}};
    for (const StereoCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A mono view of the pose turned by `extra` degrees more about the view's vertical axis.
        auto view = [&](double extra, int stereoMode) {
            // Rotations add to the current pose, so without the reset each view would start from
            // the one before it.
            viewer->resetView();
            QPrismoWidgetProbe::state(*viewer).camera.arcBall.rotate(c.yaw * M_PI / 180,
                                                                     CVector(0, 1, 0));
            QPrismoWidgetProbe::state(*viewer).camera.arcBall.rotate(c.pitch * M_PI / 180,
                                                                     CVector(1, 0, 0));
            // The extra turn comes last so that it acts about the view's vertical axis. Applied
            // before the pitch, it would turn the object about an axis that the pitch then tilts.
            QPrismoWidgetProbe::state(*viewer).camera.arcBall.rotate(extra * M_PI / 180,
                                                                     CVector(0, 1, 0));
            QPrismoWidgetProbe::state(*viewer).camera.panX = c.panX;
            QPrismoWidgetProbe::state(*viewer).camera.panY = c.panY;
            QPrismoWidgetProbe::state(*viewer).stereo = StereoMode(stereoMode);
            return grab();
        };
        // The anaglyph is asked for without an extra turn, so the three degrees to either side
        // must come from the viewer itself.
        const QImage plus = view(+3, 0), minus = view(-3, 0), anaglyph = view(0, 1);
        ASSERT_EQ(anaglyph.size(), QSize(kSize, kSize));

        int mismatched = 0, redOnly = 0, cyanOnly = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const QRgb a = anaglyph.pixel(x, y), p = plus.pixel(x, y), m = minus.pixel(x, y);
                // Red is compared with the plus view, green and blue with the minus view. A pixel
                // counts once however many channels differ, and a difference of up to 2 levels is
                // accepted.
                mismatched += std::abs(qRed(a) - qRed(p)) > 2 ||
                              std::abs(qGreen(a) - qGreen(m)) > 2 ||
                              std::abs(qBlue(a) - qBlue(m)) > 2;
                // The demo's background is black: where only one view shows the object the
                // anaglyph is red or cyan.
                const bool inPlus = (p & 0xFFFFFF) != 0, inMinus = (m & 0xFFFFFF) != 0;
                // Where the minus view is black, green and blue must be exactly 0. An object pixel
                // that has no red of its own is not counted.
                redOnly += inPlus && !inMinus && qRed(a) > 0 && qGreen(a) == 0 && qBlue(a) == 0;
                cyanOnly += inMinus && !inPlus && qRed(a) == 0 && (qGreen(a) > 0 || qBlue(a) > 0);
            }
        std::printf("[ figures  ] %s: %d red-only and %d cyan-only pixels, %d unlike the turned "
                    "mono views\n",
                    c.what, redOnly, cyanOnly, mismatched);
        // A few pixels may round differently: the anaglyph multiplies the turn in separately.
        EXPECT_LE(mismatched, kSize * kSize / 500);
        // Three black pictures would agree with each other as well. These minimums demand that the
        // two eyes visibly see different outlines.
        EXPECT_GT(redOnly, 20);
        EXPECT_GT(cyanOnly, 20);
        if (mismatched > kSize * kSize / 500 || redOnly <= 20 || cyanOnly <= 20) {
            // The comparison becomes 0 for the front pose and 1 for the panned one, which keeps
            // the saved files of the two cases apart.
            const QString name = QStringLiteral("anaglyph-%1").arg(c.panX != 0);
            gltest::saveForInspection(anaglyph, name);
            gltest::saveForInspection(plus, name + QStringLiteral("-expected-red"));
            gltest::saveForInspection(minus, name + QStringLiteral("-expected-cyan"));
        }
    }
}

TEST_F(ViewerPaint, AnaglyphLeavesAlphaMaskedAndOtherModesDrawMono) {
    setScene(QString::fromUtf8(kSingleDemo));
    QPrismoWidgetProbe::state(*viewer).camera.arcBall.rotate(0.4, CVector(0, 1, 0));
    const QImage mono = grab();
    // Reads the mask that the last frame left in the context, so it has to be called straight
    // after the grab it is meant to describe.
    auto writeMask = [&] {
        GLboolean mask[4];
        viewer->makeCurrent();
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        viewer->doneCurrent();
        return std::array<bool, 4>{bool(mask[0]), bool(mask[1]), bool(mask[2]), bool(mask[3])};
    };
    QPrismoWidgetProbe::state(*viewer).stereo = StereoMode::Anaglyph;
    const QImage anaglyph = grab();
    // Without this difference the mask and mono checks below would prove little, since the stereo
    // path might not have run.
    EXPECT_NE(anaglyph, mono);
    EXPECT_EQ(writeMask(), (std::array<bool, 4>{true, true, true, false}));
    QPrismoWidgetProbe::state(*viewer).stereo = StereoMode::Mono;
    // A colour mask left over from one eye would tint or darken this picture, so equality shows
    // that all three colour channels are written again.
    EXPECT_EQ(grab(), mono);
    EXPECT_EQ(writeMask(), (std::array<bool, 4>{true, true, true, false}))
        << "still masked back in mono";
    // The casts produce values other than Mono and Anaglyph, and each of them must draw the mono
    // picture.
    for (int mode : {2, -1}) {
        QPrismoWidgetProbe::state(*viewer).stereo = StereoMode(mode);
        gltest::PictureThresholds identical;
        identical.maxDifference = 0;
        gltest::expectPictureClose(grab(), mono, identical,
                                   QStringLiteral("stereo-mode-%1").arg(mode));
    }
}

// The placeholders are the first range, filled in by each test. The second range, 12 to 20, lies
// wholly beyond the ten image sets, numbered 0 to 9.
const char* const kAnimation = R"(<MultiLightField mode="animation"><LightField name="anim"/>
    <animation startFrame="%1" endFrame="%2"/><animation startFrame="12" endFrame="20"/>
    <OpenGL><LightField name="anim" file="anim.lfs"/></OpenGL></MultiLightField>)";

TEST_F(ViewerPaint, AnimationRangesAreClampedToTheImageSets) {
    setScene(QString::fromUtf8(kAnimation).arg(3).arg(20));
    ASSERT_EQ(QPrismoWidgetProbe::state(*viewer).animation.ranges.size(), 2);
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).animation.ranges[0].startFrame, 3);
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).animation.ranges[0].endFrame, 9);
    // Both ends are clamped, so 12 to 20 becomes the single frame 9 and not a range whose start
    // lies after its end.
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).animation.ranges[1].startFrame, 9);
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).animation.ranges[1].endFrame, 9);
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).animation.frame, 3)
        << "the first picture shows the range's first frame";
}

TEST_F(ViewerPaint, RunningAnimationStepsOnlyWhenToldAndStepRepaintsOnceWhenStopped) {
    setScene(QString::fromUtf8(kAnimation).arg(2).arg(5));
    ASSERT_EQ(QPrismoWidgetProbe::state(*viewer).animation.frame, 2);
    // The picture of each frame of the range, drawn while stopped.
    std::map<int, QImage> frames;
    // The frame is set directly while playback is stopped, so each grab gives the reference
    // picture for exactly that frame. Neighbours must differ, or a later match could not show
    // which frame was drawn.
    for (int f = 2; f <= 5; ++f) {
        QPrismoWidgetProbe::state(*viewer).animation.frame = f;
        frames[f] = grab();
        if (f > 2) {
            EXPECT_NE(frames[f], frames[f - 1]) << "the turntable sets differ, frame " << f;
        }
    }
    // The range 2 to 5 has four frames, so one step from 5 gives 2 + (3 + 1) % 4 = 2.
    auto next = [](int f, int steps) { return 2 + (f - 2 + steps) % 4; };

    // The loop above left the frame at 5.
    QPrismoWidgetProbe::state(*viewer).animation.frame = 2;
    QPrismoWidgetProbe::state(*viewer).animation.running = true;
    // The pace comes from the window's clock, not from repaints: a repaint shows
    // the current frame and leaves it, a step advances it and leaves the repaint
    // to the timer.
    for (int i = 0; i < 6; ++i) {
        // Both values are taken before the grab, because the grab itself paints.
        const int shown = QPrismoWidgetProbe::state(*viewer).animation.frame,
                  painted = viewer->frameCount();
        const QImage picture = grab();
        EXPECT_EQ(viewer->frameCount(), painted + 1);
        EXPECT_EQ(picture, frames[shown]) << "repaint " << i << " shows frame " << shown;
        EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).animation.frame, shown)
            << "and does not advance it";
        viewer->animationStep();
        EXPECT_EQ(viewer->frameCount(), painted + 1) << "a running step does not repaint";
        // Six rounds over four frames show 2, 3, 4, 5, 2, 3, so the wrap at the end of the range
        // is covered too.
        EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).animation.frame, next(shown, 1));
    }
    // Repaints for other reasons leave the frame alone too.
    const int before = QPrismoWidgetProbe::state(*viewer).animation.frame,
              painted = viewer->frameCount();
    // A resize makes the window system ask for a repaint, and the wait lets the event loop deliver
    // it.
    viewer->resize(kSize, kSize + 8);
    QTest::qWait(50);
    // How many paints a resize causes depends on the platform, so only a minimum is checked.
    EXPECT_GE(viewer->frameCount() - painted, 1);
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).animation.frame, before);

    QPrismoWidgetProbe::state(*viewer).animation.running = false;
    // The original size has to return, because the final picture is compared with references taken
    // at that size.
    viewer->resize(kSize, kSize);
    QTest::qWait(50);
    // Read only after the wait, so that paints caused by the resize are already in the count.
    const int stopped = QPrismoWidgetProbe::state(*viewer).animation.frame,
              stoppedPaints = viewer->frameCount();
    viewer->animationStep();
    EXPECT_EQ(viewer->frameCount(), stoppedPaints + 1) << "Step repaints once";
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).animation.frame, next(stopped, 1));
    // A second repaint that was only queued would show up here.
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer->frameCount(), stoppedPaints + 1);
    // This comes after the last count check because the grab adds a paint of its own.
    EXPECT_EQ(grab(), frames[next(stopped, 1)]);
}

TEST_F(ViewerPaint, FrameOutsideTheImageSetsDrawsTheClearColour) {
    setScene(QString::fromUtf8(kAnimation).arg(0).arg(9));
    const QRgb background = qRgb(51, 102, 153);
    // Alpha is masked off, so only the colour decides whether a pixel counts as background.
    auto backgroundPixels = [&](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) == (background & 0xFFFFFF);
        return n;
    };
    // Setting the frame directly bypasses the clamping that loading a scene applies to its ranges,
    // which is how numbers outside the image sets get through.
    QPrismoWidgetProbe::state(*viewer).animation.frame = 5;
    const QImage inside = grab();
    // At most 14744 of the 16384 pixels may be background, so the object covers at least a tenth.
    // This shows that the count below can tell a drawn object from an empty picture.
    EXPECT_LT(backgroundPixels(inside), kSize * kSize * 9 / 10) << "frame 5 shows the object";
    // 10 is the first number past the last set, 15 lies well beyond it, and -1 lies below the
    // first.
    for (int frame : {10, 15, -1}) {
        QPrismoWidgetProbe::state(*viewer).animation.frame = frame;
        const QImage outside = grab();
        EXPECT_EQ(backgroundPixels(outside), kSize * kSize) << "frame " << frame;
        if (backgroundPixels(outside) != kSize * kSize)
            gltest::saveForInspection(outside, QStringLiteral("animation-frame-%1").arg(frame));
    }
}

} // namespace
