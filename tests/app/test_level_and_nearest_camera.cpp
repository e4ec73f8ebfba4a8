// The level of detail chosen in View → Level of Detail and by --level, and the
// nearest captured camera: its inset against the camera's extracted images, and N.
#include "QPrismoWidgetProbe.h"
#include "QPrismoWindow.h"

#include "LevelAndCameraMenus.h"
#include "MadeLightFields.h"
#include "NearestCamera.h"
#include "NearestCameraInset.h"
#include "PictureCheck.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QOpenGLDatabase.h"
#include "RenderFixtures.h"
#include "ViewerOverlays.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct ProgramResult {
    int exitCode = -1;
    QString out, err;
};

ProgramResult runProgram(const char* program, const QStringList& arguments) {
    QProcess process;
    process.start(QString::fromUtf8(program), arguments);
    ProgramResult r;
    if (!process.waitForFinished(300000)) return r;
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(process.readAllStandardError());
    return r;
}

// The level a benchmark run reports, −1 when it reports none.
int benchmarkLevel(const QString& out) {
    const QRegularExpressionMatch m =
        QRegularExpression("^level (\\d+)/3", QRegularExpression::MultilineOption).match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

class LevelAndCamera : public ::testing::Test {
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
        window.resize(320, 320);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(window.openFile(demo));
    }
    QPrismoWidget* viewer() const { return window.viewer(); }
    int levelDrawn() {
        viewer()->grabFrameBuffer(false);
        return viewer()->lightFieldObject()->levelDrawn();
    }
    QAction* levelEntry(const QString& text) const {
        for (QAction* a : window.levelAndCameraMenus()->levelMenu()->actions())
            if (a->text() == text) return a;
        return nullptr;
    }
    const LightField& lightField() const {
        return *viewer()->lightFieldObject()->lightFieldData->lightField();
    }

    QString demo;
    QPrismoWindow window;
};

TEST_F(LevelAndCamera, TheMenuListsTheLevelsAndDrawsTheOneChosen) {
    QStringList texts;
    for (const QAction* a : window.levelAndCameraMenus()->levelMenu()->actions()) {
        texts << a->text();
        EXPECT_TRUE(a->isCheckable());
    }
    EXPECT_EQ(texts, QStringList({"&Automatic", "Level &0", "Level &1", "Level &2", "Level &3"}));
    // The finest by default.
    EXPECT_TRUE(levelEntry("Level &3")->isChecked());
    EXPECT_EQ(levelDrawn(), 3);

    for (const int level : {0, 2, 3}) {
        QAction* entry = levelEntry(QStringLiteral("Level &%1").arg(level));
        entry->trigger();
        EXPECT_TRUE(entry->isChecked());
        EXPECT_EQ(levelDrawn(), level);
        // The finest is the default, and says nothing more.
        const QString shown = level == 3 ? QStringLiteral("level 3/3 ·")
                                         : QStringLiteral("level %1/3 (chosen) ·").arg(level);
        EXPECT_TRUE(window.statusText().contains(shown)) << window.statusText().toStdString();
    }
    EXPECT_EQ(window.levelAndCameraMenus()->levelMenu()->actions().size(), 5);
    EXPECT_FALSE(levelEntry("Level &0")->isChecked());
}

// In a 64-pixel view a coarser level's cameras lie several pixels apart (its
// picture shows it), and on this renderer it costs more: Automatic draws the
// finest, in small and large views alike, and says it chose.
TEST_F(LevelAndCamera, AutomaticDrawsTheFinestWhereACoarserLevelWouldShow) {
    levelEntry("&Automatic")->trigger();
    const int finest = lightField().parameterization.lodCount - 1;
    for (const QSize size : {QSize(64, 64), QSize(900, 900)}) {
        window.resize(size + (window.size() - viewer()->size()));
        QCoreApplication::processEvents();
        ASSERT_EQ(viewer()->size(), size);
        EXPECT_EQ(levelDrawn(), finest);
        EXPECT_EQ(viewer()->levelDrawn(), finest);
        EXPECT_TRUE(window.statusText().contains("(auto)")) << window.statusText().toStdString();
    }
}

TEST_F(LevelAndCamera, TheInsetShowsTheCameraTheViewLooksFrom) {
    window.resize(QSize(320, 320) + (window.size() - viewer()->size()));
    QCoreApplication::processEvents();
    const int camera = 100;
    ViewCamera view = viewer()->camera();
    view.arcBall =
        NearestCamera::lookingFrom(lightField().parameterization.cameras[camera], nullptr);
    viewer()->setCamera(view);
    EXPECT_EQ(viewer()->nearestCamera(), camera);

    window.levelAndCameraMenus()->nearestCameraAction()->trigger();
    const QImage picture = viewer()->grabFrameBuffer(false);
    QCoreApplication::processEvents(); // the caption follows the paint
    const auto* caption = viewer()->findChild<QLabel*>("nearestCameraCaption");
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->text(), "camera 100");

    // Each panel against the camera's picture as lfkit extract writes it, and
    // against that picture upside down, which the panel must be far from.
    QTemporaryDir dir;
    const NearestCameraInset::Rects rects =
        NearestCameraInset::rects(viewer()->size(), viewer()->devicePixelRatio());
    const struct {
        const char* name;
        QRect rect;
        QStringList options;
    } panels[] = {{"colour", rects.color, {}}, {"depth", rects.depth, {"--depth"}}};
    gltest::PictureThresholds thresholds;
    thresholds.minPsnr = 28;
    for (const auto& panel : panels) {
        SCOPED_TRACE(panel.name);
        const QString file = dir.filePath(QString::fromLatin1(panel.name) + ".png");
        const ProgramResult extract =
            runProgram(LFKIT_PATH,
                       QStringList{"extract", demo, "--camera", "100", "-o", file} + panel.options);
        ASSERT_EQ(extract.exitCode, 0) << extract.err.toStdString();
        // GL rows count from the bottom, the picture's from the top.
        const QRect r = panel.rect;
        const QImage shown =
            picture.copy(r.x(), picture.height() - r.y() - r.height(), r.width(), r.height())
                .convertToFormat(QImage::Format_RGB32);
        const QImage upright =
            QImage(file)
                .convertToFormat(QImage::Format_RGB32)
                .scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const ImageComparison same = gltest::expectPictureClose(
            shown, upright, thresholds, QStringLiteral("inset-%1").arg(panel.name));
        const ImageComparison flipped = ImageCompare::compare(shown, upright.mirrored(false, true));
        EXPECT_GT(same.psnr, flipped.psnr + 3) << same.psnr << " against " << flipped.psnr;
    }

    // Off again: the inset and its caption go.
    window.levelAndCameraMenus()->nearestCameraAction()->trigger();
    viewer()->grabFrameBuffer(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(caption->isVisible());
}

// The caption lies over the view, where the object may be: the object shows
// through it. Zoomed in, the object fills the view behind the caption; the
// window's picture (the view and its child widgets) is compared with the view
// alone under the caption.
TEST_F(LevelAndCamera, TheCaptionIsSmallAndTheObjectShowsThroughIt) {
    window.resize(QSize(320, 320) + (window.size() - viewer()->size()));
    QCoreApplication::processEvents();
    ViewCamera view = viewer()->camera();
    view.zoom = 4;
    viewer()->setCamera(view);
    window.levelAndCameraMenus()->nearestCameraAction()->trigger();
    viewer()->grabFrameBuffer(false);
    QCoreApplication::processEvents();
    const auto* caption = viewer()->findChild<QLabel*>("nearestCameraCaption");
    ASSERT_NE(caption, nullptr);
    ASSERT_TRUE(caption->isVisible());
    EXPECT_LE(caption->height(), 14) << "a small caption";
    EXPECT_LE(caption->width(), 70);

    const QImage alone = viewer()->grabFrameBuffer(false).convertToFormat(QImage::Format_RGB32);
    const QImage composed = viewer()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(composed.size(), alone.size());
    const QRect r = caption->geometry();
    int object = 0, showing = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const int behind = qGray(alone.pixel(x, y));
            if (behind < 60) continue; // background: nothing to hide
            ++object;
            // A veil of at most half: the object keeps half its brightness or more
            // (white text only brightens it).
            if (qGray(composed.pixel(x, y)) >= behind / 2) ++showing;
        }
    ASSERT_GT(object, r.width() * r.height() / 2) << "the object lies behind the caption";
    EXPECT_GE(showing, object * 95 / 100) << showing << " of " << object;
    // And the caption is drawn at all: its pixels differ from the view alone.
    EXPECT_NE(composed.copy(r), alone.copy(r));
}

TEST_F(LevelAndCamera, NLooksFromTheNearestCameraKeepingTheZoom) {
    ViewCamera view = viewer()->camera();
    view.orbit(37, -21);
    view.zoom = 2.25;
    viewer()->setCamera(view);
    const int nearest = viewer()->nearestCamera();
    ASSERT_GE(nearest, 0);
    const auto before = NearestCamera::eyeDirection(viewer()->cameraView().modelview);
    const auto at = cameraPosition(lightField().parameterization.cameras[size_t(nearest)]);
    EXPECT_LT(before[0] * at[0] + before[1] * at[1] + before[2] * at[2], 0.9999);

    QApplication::setActiveWindow(&window);
    viewer()->setFocus();
    QTest::keyClick(viewer(), Qt::Key_N);
    const auto after = NearestCamera::eyeDirection(viewer()->cameraView().modelview);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(after[size_t(k)], at[size_t(k)], 1e-5);
    EXPECT_EQ(viewer()->nearestCamera(), nearest);
    EXPECT_EQ(viewer()->camera().zoom, 2.25);
    // The key overview lists the key with the menus' shortcuts.
    EXPECT_TRUE(ViewerOverlays::menuBindings(window.menuBar())
                    .contains(ViewerOverlays::Binding("N", "Look From Nearest Camera")));
}

// The level chosen holds for its own file: levels differ from file to file. The
// nearest camera inset is one choice for all.
TEST_F(LevelAndCamera, TheChoicesAreRememberedForTheNextWindow) {
    const QString other = fixtures::madeLightField("opening", "head.low.lfs");
    ASSERT_FALSE(other.isEmpty());
    window.restoreRememberedState();
    levelEntry("Level &1")->trigger();
    window.levelAndCameraMenus()->nearestCameraAction()->trigger();
    // Windows of one process share the render-object database, which opening a
    // file fills anew: the first window lets go of its scene while the others
    // open theirs, as no window can draw an object another window's open freed.
    window.viewer()->clearScene();
    const auto opened = [](QPrismoWindow& next, const QString& file) {
        next.restoreRememberedState();
        next.resize(160, 160);
        next.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&next));
        EXPECT_TRUE(next.openFile(file));
        return QPrismoWidgetProbe::state(*next.viewer()).levelOfDetail;
    };
    {
        QPrismoWindow next;
        EXPECT_TRUE(opened(next, demo) == LevelOfDetail::fixed(1));
        EXPECT_TRUE(next.viewer()->state().overlays.nearestCamera);
        EXPECT_TRUE(next.levelAndCameraMenus()->nearestCameraAction()->isChecked());
        // Another file opens at its finest level, and the first at its own again.
        ASSERT_TRUE(next.openFile(other));
        EXPECT_TRUE(QPrismoWidgetProbe::state(*next.viewer()).levelOfDetail ==
                    LevelOfDetail::finest());
        ASSERT_TRUE(next.openFile(demo));
        EXPECT_TRUE(QPrismoWidgetProbe::state(*next.viewer()).levelOfDetail ==
                    LevelOfDetail::fixed(1));
        next.viewer()->makeCurrent();
        QPrismoWidgetProbe::renderObject(*next.viewer())->release();
        next.viewer()->doneCurrent();
    }
    ASSERT_TRUE(window.openFile(demo));
    levelEntry("&Automatic")->trigger();
    window.levelAndCameraMenus()->nearestCameraAction()->trigger();
    window.viewer()->clearScene();
    // Choices made without remembering (a headless run's) leave the settings alone.
    QPrismoWindow headless;
    headless.setLevelOfDetail(LevelOfDetail::fixed(0));
    QPrismoWindow last;
    EXPECT_TRUE(opened(last, demo) == LevelOfDetail::automatic());
    EXPECT_FALSE(last.viewer()->state().overlays.nearestCamera);
    last.viewer()->makeCurrent();
    QPrismoWidgetProbe::renderObject(*last.viewer())->release();
    last.viewer()->doneCurrent();
}

TEST(LevelOption, DrawsTheLevelAskedForAndRefusesOthers) {
    const QString demo = fixtures::madeLightField("demo3", "demo.lfs");
    ASSERT_FALSE(demo.isEmpty());
    const auto benchmark = [&](const QStringList& options) {
        return runProgram(ORBICON_PATH, QStringList{demo, "--benchmark", "1"} + options);
    };
    const struct {
        QStringList options;
        int level;
    } drawn[] = {{{}, 3}, {{"--level", "0"}, 0}, {{"--level", "3"}, 3}, {{"--level", "1"}, 1}};
    for (const auto& c : drawn) {
        const ProgramResult r = benchmark(c.options);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(benchmarkLevel(r.out), c.level) << r.out.toStdString();
    }
    // A coarser level shows at these sizes, and costs more on this renderer.
    const ProgramResult small = benchmark({"--level", "auto", "--size", "48x48"});
    const ProgramResult large = benchmark({"--level", "auto", "--size", "800x800"});
    EXPECT_EQ(benchmarkLevel(small.out), 3) << small.out.toStdString();
    EXPECT_EQ(benchmarkLevel(large.out), 3) << large.out.toStdString();
    EXPECT_TRUE(small.out.contains("(auto)"));

    const struct {
        QStringList arguments;
        const char* error;
    } refused[] = {
        {{demo, "--render", "out.png", "--level", "4"},
         "orbicon: --level 4 is out of range: the light field's levels are 0 to 3\n"},
        {{demo, "--benchmark", "1", "--level", "-1"},
         "orbicon: --level needs a level number or auto, not -1\n"},
        {{demo, "--level", "fine"}, "orbicon: --level needs a level number or auto, not fine\n"},
        {{demo, "--level", "7"},
         "orbicon: --level 7 is out of range: the light field's levels are 0 to 3\n"},
    };
    for (const auto& c : refused) {
        const ProgramResult r = runProgram(ORBICON_PATH, c.arguments);
        EXPECT_EQ(r.exitCode, 1) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(r.err, c.error);
    }
}

// Automatic costs no quality: its view of the demo scores within 0.3 dB of the
// finest level's against the traced truth, at every size from 64 to 512 pixels.
TEST(LevelOption, AutomaticIsWithinAThirdOfADecibelOfTheFinest) {
    const QString demo = fixtures::madeLightField("demo3", "demo.lfs");
    ASSERT_FALSE(demo.isEmpty());
    QTemporaryDir dir;
    const auto psnr = [&](int pixels, const QString& level) {
        const QString out = dir.filePath(QStringLiteral("%1-%2.png").arg(pixels).arg(level));
        const ProgramResult r =
            runProgram(ORBICON_PATH, {demo, "--render", out, "--compare", "--size",
                                      QStringLiteral("%1x%1").arg(pixels), "--yaw", "40", "--pitch",
                                      "15", "--level", level});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("PSNR ([0-9.]+) dB")).match(r.out);
        return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
    };
    for (const int pixels : {64, 128, 256, 512}) {
        SCOPED_TRACE(pixels);
        const double finest = psnr(pixels, QStringLiteral("3"));
        EXPECT_GT(finest, 20.0);
        EXPECT_GE(psnr(pixels, QStringLiteral("auto")), finest - 0.3);
    }
}

} // namespace
