// The window as a user drives it: the blend sliders of a layered scene (labels,
// the grab ending on any release, saved pictures without them), the animation
// rate, the command line's view options applied in the window, the depth of
// field accumulating in the window with its menu entry, boxes and status, and
// poses saved, loaded and bookmarked.
#include "AnimationPlayback.h"
#include "CameraPose.h"
#include "CommandLine.h"
#include "DepthOfFieldControls.h"
#include "ImageCompare.h"
#include "LayeredTargets.h"
#include "MadeLightFields.h"
#include "PictureCheck.h"
#include "QGLApplication.h"
#include "QLightFieldRenderObject.h"
#include "QOpenGLDatabase.h"
#include "QPrismoWidgetProbe.h"
#include "QPrismoWindow.h"
#include "RenderFixtures.h"
#include "WindowMenus.h"
#include "WindowPoses.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

constexpr int StereoAnaglyphIdx = 6, ProxyIdx = 3, StartIdx = 7, StopIdx = 8, ForwardIdx = 11,
              ReverseIdx = 12;

class WindowView : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        s_made = fixtures::linkMadeLightFields("layers", {"demo.lfs", "demo.xml"}, s_dir->path()) &&
                 QDir().mkpath(s_dir->filePath("anim")) &&
                 fixtures::linkMadeLightFields("opening", {"anim.lfs"}, s_dir->filePath("anim")) &&
                 fixtures::linkMadeLightFields("demo3", {"demo.lfs"}, s_dir->filePath("anim"));
        // Light fields in the window, and the render targets of layered scenes.
        renderfixtures::registerPrograms();
        QOpenGLDatabase::database()->registerRenderable(QStringLiteral("LightField"),
                                                        createLightFieldRenderObject);
        QGLApplication::s_pApp->readConfiguration(fixtures::layeredTargetsXml);
    }
    static void TearDownTestSuite() {
        // While Qt still runs: the database's targets ask Qt for the current context.
        QOpenGLDatabase::database()->clear();
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_made);
        window = std::make_unique<QPrismoWindow>();
        window->resize(256, 256);
        window->setErrorReporter([](const QString& title, const QString& text) {
            ADD_FAILURE() << qPrintable(title) << ": " << qPrintable(text);
        });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        viewer()->grabFrameBuffer(false); // the GL set-up has run
    }
    void TearDown() override {
        if (QRenderObject* object = QPrismoWidgetProbe::renderObject(*viewer())) {
            viewer()->makeCurrent();
            object->release();
            viewer()->doneCurrent();
        }
        window.reset();
    }
    static QString path(const QString& name) { return s_dir->filePath(name); }

    QPrismoWidget* viewer() const { return window->viewer(); }
    void openLayers() {
        ASSERT_TRUE(window->openFile(path("demo.xml")));
        viewer()->grabFrameBuffer(false);
        QCoreApplication::processEvents();
        ASSERT_EQ(QPrismoWidgetProbe::state(*viewer()).layers.indices.size(), 2);
    }
    void mouse(QEvent::Type type, int x, int y) {
        const QPointF p(x, y);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, p, viewer()->mapToGlobal(p), button, held, Qt::NoModifier);
        QApplication::sendEvent(viewer(), &event);
    }
    // Pixels in the sliders' rows that show a slider's grey or red.
    static int sliderPixels(const QImage& image) {
        int n = 0;
        for (int y = 11; y < 30; ++y)
            for (int x = 31; x < image.width() - 11; ++x) {
                const QRgb c = image.pixel(x, y);
                const bool grey = qRed(c) == 128 && qGreen(c) == 128 && qBlue(c) == 128;
                const bool red = qRed(c) == 255 && qGreen(c) == qBlue(c) &&
                                 (qGreen(c) == 128 || qGreen(c) == 204);
                n += grey || red;
            }
        return n;
    }

    static QTemporaryDir* s_dir;
    static bool s_made;
    std::unique_ptr<QPrismoWindow> window;
};

QTemporaryDir* WindowView::s_dir = nullptr;
bool WindowView::s_made = false;

TEST_F(WindowView, SlidersAreLabelledWithTheLayersNamesAndWeights) {
    openLayers();
    const struct {
        const char* label;
        const char* text;
    } expected[] = {{"sliderLabel0", "demo-ball  0.50"}, {"sliderLabel1", "demo-boxes  0.50"}};
    for (const auto& e : expected) {
        const auto* label = viewer()->findChild<QLabel*>(e.label);
        ASSERT_NE(label, nullptr) << e.label;
        EXPECT_TRUE(label->isVisible()) << e.label;
        EXPECT_EQ(label->text(), QString::fromUtf8(e.text));
        EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents))
            << "a label must not take the slider's clicks";
    }
    // Dragging slider 0 to weight 0.25 relabels it.
    const int right = viewer()->width() - QPrismoWidget::kSliderRightMargin;
    const int x = int(std::lround(right - 0.25 * (right - QPrismoWidget::kSliderLeft)));
    mouse(QEvent::MouseButtonPress, 60, 14);
    mouse(QEvent::MouseMove, x, 14);
    mouse(QEvent::MouseButtonRelease, x, 14);
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer()->findChild<QLabel*>("sliderLabel0")->text(), "demo-ball  0.25");

    // A scene without sliders hides them.
    ASSERT_TRUE(window->openFile(path("demo.lfs")));
    viewer()->grabFrameBuffer(false);
    QCoreApplication::processEvents();
    for (const auto& e : expected)
        EXPECT_FALSE(viewer()->findChild<QLabel*>(e.label)->isVisible()) << e.label;
}

TEST_F(WindowView, AReleaseAnywhereEndsTheSlidersGrab) {
    openLayers();
    // Released in the band, between the bands, in the picture below them, and
    // outside the view: each time a later drag in the picture turns the view.
    for (const int releaseY : {14, 20, 200, -40}) {
        SCOPED_TRACE(releaseY);
        mouse(QEvent::MouseButtonPress, 60, 14);
        mouse(QEvent::MouseMove, 100, 14);
        ASSERT_EQ(QPrismoWidgetProbe::state(*viewer()).layers.selectedSlider, 0);
        mouse(QEvent::MouseButtonRelease, 100, releaseY);
        EXPECT_EQ(QPrismoWidgetProbe::state(*viewer()).layers.selectedSlider, -1);

        const std::array<double, 4> weights = QPrismoWidgetProbe::state(*viewer()).layers.weights;
        const std::array<double, 16> before = viewer()->camera().rotation();
        mouse(QEvent::MouseButtonPress, 200, 250);
        mouse(QEvent::MouseMove, 260, 250);
        mouse(QEvent::MouseButtonRelease, 260, 250);
        EXPECT_EQ(QPrismoWidgetProbe::state(*viewer()).layers.weights, weights)
            << "the slider stays where it was let go";
        EXPECT_NE(viewer()->camera().rotation(), before) << "the drag turned the view";
    }
}

TEST_F(WindowView, SavedPicturesLeaveTheSlidersOut) {
    openLayers();
    const QImage screen = viewer()->grabFrameBuffer(false);
    ASSERT_GT(sliderPixels(screen), 500) << "the view shows its sliders";

    const QString saved = path("saved.png");
    ASSERT_TRUE(window->saveImageTo(saved));
    const QImage picture(saved);
    ASSERT_EQ(picture.size(), screen.size());
    EXPECT_EQ(sliderPixels(picture), 0);
    // Below the sliders the saved picture is the view's.
    EXPECT_EQ(picture.copy(0, 40, picture.width(), picture.height() - 40)
                  .convertToFormat(QImage::Format_RGB32),
              screen.copy(0, 40, screen.width(), screen.height() - 40)
                  .convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(QPrismoWidgetProbe::state(*viewer()).overlays.shown) << "the view shows them again";

    window->setSaveOverlays(true);
    EXPECT_GT(sliderPixels(window->grabPicture()), 500) << "kept when asked for";
}

TEST_F(WindowView, TheAnimationRateIsSetFromTheMenuAndPacesTheTimer) {
    QMenu* rate = window->playback().rateMenu();
    ASSERT_NE(rate, nullptr);
    const QList<QAction*> items = rate->actions();
    ASSERT_EQ(items.size(), 5);
    ASSERT_NE(items[0]->actionGroup(), nullptr);
    EXPECT_TRUE(items[0]->actionGroup()->isExclusive());
    const struct {
        const char* item;
        double rate;
        int interval;
    } cases[] = {{"6 per second", 6, 167},
                 {"12 per second", 12, 83},
                 {"30 per second", 30, 33},
                 {"60 per second", 60, 17},
                 {"24 per second", 24, 42}};
    for (const auto& c : cases) {
        auto item = std::find_if(items.begin(), items.end(), [&](QAction* a) {
            return QString(a->text()).remove('&') == QLatin1String(c.item);
        });
        ASSERT_NE(item, items.end()) << c.item;
        (*item)->trigger();
        EXPECT_EQ(window->playback().rate(), c.rate) << c.item;
        EXPECT_EQ(window->playback().timer()->interval(), c.interval) << c.item;
        EXPECT_TRUE((*item)->isChecked()) << c.item;
    }
    // A rate the menu does not list checks none of its items.
    window->setAnimationRate(15);
    EXPECT_EQ(window->playback().timer()->interval(), 67);
    EXPECT_TRUE(
        std::none_of(items.begin(), items.end(), [](QAction* a) { return a->isChecked(); }));
}

TEST_F(WindowView, ARunningAnimationStepsByTheClockAndIdlesBetweenSteps) {
    ASSERT_TRUE(window->openFile(path("anim/anim.lfs")));
    // A long range, so that no step wraps, at 1 image set per second.
    QPrismoWidgetProbe::state(*viewer()).scene = SceneKind::Animation;
    QPrismoWidgetProbe::state(*viewer()).animation.ranges = {AnimationRange{0, 1000000, "long"}};
    QPrismoWidgetProbe::state(*viewer()).animation.frame = 0;
    window->setAnimationRate(1);
    window->action(ReverseIdx)->trigger();
    EXPECT_TRUE(window->action(ReverseIdx)->isChecked());
    EXPECT_FALSE(window->action(ForwardIdx)->isChecked());
    window->action(ForwardIdx)->trigger();
    EXPECT_TRUE(window->action(ForwardIdx)->isChecked());

    window->action(StartIdx)->trigger();
    EXPECT_EQ(window->playback().timer()->interval(), 1000);
    EXPECT_EQ(window->playback().timer()->timerType(), Qt::PreciseTimer);
    // Drawing does not step (the timer cannot tick meanwhile: no event loop runs).
    const int before = QPrismoWidgetProbe::state(*viewer()).animation.frame;
    for (int i = 0; i < 5; ++i)
        viewer()->drawFrameMilliseconds();
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer()).animation.frame, before)
        << "drawing does not step";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QPrismoWidgetProbe::state(*viewer()).animation.frame >= 1; }, 3000));
    // Between two steps the view idles: a repaint for the step, not one per timer
    // round as a 0 ms timer gave.
    const int frames = viewer()->frameCount();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QPrismoWidgetProbe::state(*viewer()).animation.frame >= 2; }, 3000));
    EXPECT_LE(viewer()->frameCount() - frames, 2);
    window->action(StopIdx)->trigger();
    const int stopped = QPrismoWidgetProbe::state(*viewer()).animation.frame;
    QTest::qWait(1200);
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer()).animation.frame, stopped);
    QPrismoWidgetProbe::state(*viewer()).animation.ranges.clear();
}

TEST_F(WindowView, CommandLineViewOptionsApplyInTheWindow) {
    OrbiconOptions options;
    ASSERT_EQ(
        parseCommandLine({"orbicon", "--size", "300x200", "--yaw", "90", "--zoom", "2", "--stereo",
                          "anaglyph", "--proxy", "--fps", "12", path("anim/demo.lfs")},
                         &options),
        std::nullopt);
    ASSERT_EQ(runCommandLine(window.get(), options), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(viewer()->size(), QSize(300, 200));
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer()).stereo, StereoMode::Anaglyph);
    EXPECT_TRUE(window->action(StereoAnaglyphIdx)->isChecked());
    EXPECT_TRUE(window->action(ProxyIdx)->isChecked());
    ASSERT_NE(viewer()->lightFieldObject(), nullptr);
    EXPECT_TRUE(viewer()->lightFieldObject()->showProxy);
    EXPECT_EQ(viewer()->camera().zoom, 2.0);
    ViewCamera turned;
    turned.orbit(90, 0);
    const auto expected = turned.rotation(), actual = viewer()->camera().rotation();
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
    EXPECT_EQ(window->playback().rate(), 12.0);

    // The weights and the frame of a scene, after it is open.
    OrbiconOptions layered;
    ASSERT_EQ(parseCommandLine({"orbicon", "--weights", "1,0.25,0,0", path("demo.xml")}, &layered),
              std::nullopt);
    ASSERT_EQ(runCommandLine(window.get(), layered), std::nullopt);
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer()).layers.weights,
              (std::array<double, 4>{1, 0.25, 0, 0}));
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer()).stereo, StereoMode::Mono)
        << "not asked for this time";
}

TEST_F(WindowView, DepthOfFieldAccumulatesWhileTheViewStandsStillAndSaysHowFar) {
    OrbiconOptions options;
    ASSERT_EQ(parseCommandLine({"orbicon", "--aperture", "0.2", "--focus", "2.5", "--edge-samples",
                                "3", path("anim/demo.lfs")},
                               &options),
              std::nullopt);
    ASSERT_EQ(runCommandLine(window.get(), options), std::nullopt);
    DepthOfFieldControls* controls = window->depthOfFieldControls();
    const RefocusSettings& dof = viewer()->state().refocus;
    viewer()->grabFrameBuffer(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(controls->action()->isChecked());
    EXPECT_TRUE(controls->apertureBox()->isVisible());
    EXPECT_DOUBLE_EQ(controls->apertureBox()->value(), 0.2);
    EXPECT_DOUBLE_EQ(controls->focusBox()->value(), 2.5);
    EXPECT_LT(viewer()->refocusSamplesDone(), dof.sampleCount)
        << "the window adds a few samples per paint";
    EXPECT_TRUE(window->statusText().contains(QStringLiteral("focus 2.500, ")))
        << qPrintable(window->statusText());
    // 32 eye positions, rounded up to whole grids of 3 × 3 sub-pixel positions: with depth
    // of field the edges' samples are taken at every pixel.
    EXPECT_TRUE(viewer()->state().antiAliasing());
    EXPECT_TRUE(window->statusText().contains(QStringLiteral("/36 samples")))
        << qPrintable(window->statusText());

    // Paints follow one another by themselves until the picture has every sample.
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer()->refocusConverged(); }, 60000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->statusText().contains(QStringLiteral("samples")))
        << qPrintable(window->statusText());

    // A turn from the keyboard starts over; so does a new aperture from its box.
    viewer()->setFocus();
    QTest::keyClick(viewer(), Qt::Key_Left);
    viewer()->grabFrameBuffer(false);
    EXPECT_LT(viewer()->refocusSamplesDone(), dof.sampleCount);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer()->refocusConverged(); }, 60000));
    controls->apertureBox()->setValue(0.1);
    EXPECT_EQ(dof.aperture, 0.1);
    viewer()->grabFrameBuffer(false);
    EXPECT_LT(viewer()->refocusSamplesDone(), dof.sampleCount);

    // A Shift-click on the object focuses there, and the focus box follows.
    QTest::mouseClick(viewer(), Qt::LeftButton, Qt::ShiftModifier,
                      QPoint(viewer()->width() / 2, viewer()->height() / 2));
    EXPECT_NE(dof.focus, 2.5);
    viewer()->grabFrameBuffer(false);
    QCoreApplication::processEvents();
    EXPECT_NEAR(controls->focusBox()->value(), dof.focus, 0.001);

    // Off from the View menu: the plain view, the boxes hidden.
    controls->action()->trigger();
    EXPECT_FALSE(dof.enabled);
    EXPECT_FALSE(controls->focusBox()->isVisible());
    EXPECT_TRUE(window->statusText().indexOf(QStringLiteral("focus")) < 0);
}

// The window anti-aliases by default, at edges only: 2 × 2 sub-pixel positions
// at silhouettes and depth edges, whole in every paint. --samples N averages
// whole frames instead, a plain first frame, then N × N positions while the
// view rests. View → Anti-aliasing and --samples 1 turn it off.
TEST_F(WindowView, AntiAliasingIsOnInTheWindowAndAccumulatesWhileTheViewRests) {
    const struct {
        const char* what;
        QStringList options;
        int perSide; // 1: off
        bool edges;  // at edges only: whole in every paint
    } cases[] = {{"default", {}, 2, true},
                 {"--edge-samples 3", {"--edge-samples", "3"}, 3, true},
                 {"--samples 2", {"--samples", "2"}, 2, false},
                 {"--samples 1", {"--samples", "1"}, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OrbiconOptions options;
        ASSERT_EQ(parseCommandLine(QStringList{"orbicon"} + c.options +
                                       QStringList{path("anim/demo.lfs")},
                                   &options),
                  std::nullopt);
        ASSERT_EQ(runCommandLine(window.get(), options), std::nullopt);
        QAction* action = window->menus().antiAliasingAction();
        viewer()->grabFrameBuffer(false);
        QCoreApplication::processEvents();
        EXPECT_EQ(action->isChecked(), c.perSide > 1);
        EXPECT_EQ(viewer()->state().antiAliasing(), c.perSide > 1);
        if (c.perSide == 1) {
            EXPECT_FALSE(window->statusText().contains(QStringLiteral("AA")));
            continue;
        }
        EXPECT_TRUE(window->statusText().contains(QStringLiteral("AA %1×%1").arg(c.perSide)))
            << qPrintable(window->statusText());
        EXPECT_EQ(viewer()->state().antiAlias.edgesOnly, c.edges);
        EXPECT_TRUE(QTest::qWaitFor([&] { return viewer()->refocusConverged(); }, 60000));
        if (!c.edges) {
            EXPECT_EQ(viewer()->refocusSamplesDone(), c.perSide * c.perSide);
        }
        const QImage converged = viewer()->grabFrameBuffer(false);
        QCoreApplication::processEvents();
        EXPECT_FALSE(window->statusText().contains(QStringLiteral("samples")))
            << qPrintable(window->statusText());
        // Off from the menu: the plain view. On again: it starts over from the
        // plain view (for odd n the grid's first position is the pixel centre).
        action->trigger();
        EXPECT_FALSE(viewer()->state().antiAliasing());
        const QImage plain = viewer()->grabFrameBuffer(false);
        action->trigger();
        EXPECT_TRUE(viewer()->state().antiAliasing());
        const QImage first = viewer()->grabFrameBuffer(false);
        if (c.edges) {
            EXPECT_EQ(first, converged) << "at edges the first paint is the whole picture";
        } else {
            EXPECT_LT(viewer()->refocusSamplesDone(), c.perSide * c.perSide);
        }
        if (!c.edges && c.perSide % 2 == 1) {
            EXPECT_EQ(first, plain);
        }
        EXPECT_NE(converged, plain);
        EXPECT_GT(ImageCompare::compare(converged, plain).psnr, 30.0) << "the same view, smoothed";
    }
}

void expectSamePose(const CameraPose& a, const CameraPose& b) {
    EXPECT_NEAR(std::abs(dot(a.rotation, b.rotation)), 1.0, 1e-12);
    EXPECT_NEAR(a.zoom, b.zoom, 1e-12);
    EXPECT_NEAR(a.panX, b.panX, 1e-12);
    EXPECT_NEAR(a.panY, b.panY, 1e-12);
}

// A camera turned, zoomed and panned away from the one `viewer` has.
ViewCamera movedCamera(const QPrismoWidget* viewer, double yaw) {
    ViewCamera moved = viewer->camera();
    moved.orbit(yaw, 20);
    moved.zoom = 2.1;
    moved.panX = 0.15;
    moved.panY = -0.1;
    return moved;
}

TEST_F(WindowView, APoseSavedAndLoadedGivesTheSamePicture) {
    ASSERT_TRUE(window->openFile(path("anim/demo.lfs")));
    const ViewCamera start = viewer()->camera();
    const ViewCamera moved = movedCamera(viewer(), 40);
    viewer()->setCamera(moved);
    const QImage saved = window->grabPicture();
    QString error;
    ASSERT_TRUE(window->poses().savePoseTo(path("pose.json"), &error)) << qPrintable(error);
    viewer()->setCamera(start);
    ASSERT_TRUE(window->poses().loadPoseFrom(path("pose.json"), &error)) << qPrintable(error);
    expectSamePose(viewer()->camera().pose(), moved.pose());
    gltest::PictureThresholds same;
    same.minPsnr = 60;
    gltest::expectPictureClose(window->grabPicture(), saved, same, "pose-loaded");

    // The window's own camera file is what --camera-in reads.
    viewer()->setCamera(start);
    OrbiconOptions options;
    ASSERT_EQ(parseCommandLine({"orbicon", "--camera-in", path("pose.json"), path("anim/demo.lfs")},
                               &options),
              std::nullopt);
    ASSERT_EQ(runCommandLine(window.get(), options), std::nullopt);
    expectSamePose(viewer()->camera().pose(), moved.pose());

    const struct {
        const char* file;
        bool save;
        const char* cause;
    } failures[] = {{"nosuch.json", false, "nosuch.json: "},
                    {"anim/anim.lfs", false, "anim.lfs: not valid JSON"},
                    {"nosuch/pose.json", true, "pose.json: "}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.file);
        const QString file = path(QString::fromUtf8(f.file));
        error.clear();
        EXPECT_FALSE(f.save ? window->poses().savePoseTo(file, &error)
                            : window->poses().loadPoseFrom(file, &error));
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(f.cause))) << qPrintable(error);
    }
    expectSamePose(viewer()->camera().pose(), moved.pose());
}

TEST_F(WindowView, BookmarkedPosesAreKeptPerFileAcrossARestart) {
    window->restoreRememberedState();
    ASSERT_TRUE(window->openFile(path("anim/demo.lfs")));
    const ViewCamera start = viewer()->camera();
    const ViewCamera moved = movedCamera(viewer(), 30);
    viewer()->setCamera(moved);
    QTest::keyClick(viewer(), Qt::Key_3, Qt::ControlModifier);
    viewer()->setCamera(start);
    QTest::keyClick(viewer(), Qt::Key_4);
    expectSamePose(viewer()->camera().pose(), start.pose()); // nothing under 4
    QTest::keyClick(viewer(), Qt::Key_3);
    expectSamePose(viewer()->camera().pose(), moved.pose());
    viewer()->makeCurrent();
    QPrismoWidgetProbe::renderObject(*viewer())->release();
    viewer()->doneCurrent();
    window.reset();

    // A new window, as after a restart.
    SetUp();
    window->restoreRememberedState();
    ASSERT_TRUE(window->openFile(path("anim/demo.lfs")));
    QTest::keyClick(viewer(), Qt::Key_3);
    expectSamePose(viewer()->camera().pose(), moved.pose());
    // Another file has bookmarks of its own.
    ASSERT_TRUE(window->openFile(path("anim/anim.lfs")));
    const CameraPose other = viewer()->camera().pose();
    EXPECT_FALSE(window->poses().recallBookmark(3));
    QTest::keyClick(viewer(), Qt::Key_3);
    expectSamePose(viewer()->camera().pose(), other);
}

} // namespace

namespace {

// Started with a file, as a double-click starts it: the application runner
// gives the window its configured 512 × 512 after the command line has opened
// the file, and the size of the last run must still win.
TEST_F(WindowView, RemembersTheWindowSizeWhenStartedWithAFile) {
    const struct {
        const char* name;
        QStringList arguments;
    } starts[] = {{"with a file", {"orbicon", path("anim/demo.lfs")}},
                  {"without one", {"orbicon"}}};
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        window->restoreRememberedState();
        window->resize(700, 460);
        QTest::qWait(20);
        window->close(); // keeps the geometry
        TearDown();
        SetUp();
        window->restoreRememberedState();
        OrbiconOptions options;
        ASSERT_EQ(parseCommandLine(start.arguments, &options), std::nullopt);
        ASSERT_EQ(runCommandLine(window.get(), options), std::nullopt);
        window->resize(512, 512); // what the runner does next
        window->show();
        QTest::qWait(100);
        EXPECT_EQ(window->size(), QSize(700, 460));
    }
}

} // namespace
