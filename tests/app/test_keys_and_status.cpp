// The window driven from the keyboard as a user drives it: shortcuts, the view's
// keys, Save Image's default name and errors, quick screenshots, the status bar,
// the key overview and the hint in an empty view.
#include "AnimationPlayback.h"
#include "QPrismoWidgetProbe.h"
#include "QPrismoWindow.h"
#include "WindowMenus.h"
#include "WindowPoses.h"

#include "MadeLightFields.h"
#include "ModalWidget.h"
#include "QGLApplication.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QOpenGLDatabase.h"
#include "RenderFixtures.h"
#include "ViewerOverlays.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

// Where the object's front point (0, 0, 1) is seen after the user's rotation.
CVector front(const ZymGLFrame& f) {
    // Applies the inverse of the arc ball's rotation, which makes x grow as the front turns right
    // and y as it turns up. The last component is 0, so the point is treated as a direction and no
    // translation can shift it.
    return f.camera().arcBall.getRotatonMatrix().getInverse() * CVector(0, 0, 1, 0);
}

// Shows one active window per test, with the focus in its view, so that keys arrive as they would
// from a user. Pictures and poses go to a temporary folder, and errors are collected in boxes. A
// test loads a scene with showLightField() or openFile(), sends keys with press(), and then reads
// the window's state.
class KeysWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(out.isValid());
        renderfixtures::registerPrograms();
        // The scene's renderer is looked up by this name, so it is registered before a test sets a
        // scene.
        QOpenGLDatabase::database()->registerRenderable(QStringLiteral("LightField"),
                                                        createLightFieldRenderObject);
        // Qt's own dialogs are widgets, which the modal hooks can find, cast to QFileDialog and
        // fill in; the platform's dialogs are not.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        window.resize(320, 320);
        // The folder is not made here, so the first screenshot has to create it.
        window.setScreenshotFolder(out.filePath("Pictures"));
        // Errors are kept as pairs of title and text instead of being shown, since a modal box
        // would hold up the test. An empty list means that no error was reported.
        window.setErrorReporter(
            [this](const QString& title, const QString& text) { boxes.emplace_back(title, text); });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.viewer()->setFocus();
        window.viewer()->grabFrameBuffer(false); // the GL set-up has run
    }
    void TearDown() override {
        // A viewer without a scene has no object to release. Where there is one, its context must
        // be current while it gives up its GL resources.
        if (QRenderObject* object = QPrismoWidgetProbe::renderObject(*window.viewer())) {
            window.viewer()->makeCurrent();
            object->release();
            window.viewer()->doneCurrent();
        }
    }

    // Shows a fixture's light field as the one-light-field scene.
    void showLightField(const char* fixture = "opening", const char* name = "head.low.lfs") {
        // Being a helper, this leaves only itself when an assertion fails fatally; the calling
        // test goes on.
        const QString file = fixtures::madeLightField(fixture, name);
        ASSERT_FALSE(file.isEmpty());
        const QFileInfo info(file);
        QDomDocument document;
        // The two LightField elements belong together by the name "head": the second gives the
        // file, and _path gives its folder.
        ASSERT_TRUE(document.setContent(
            QStringLiteral("<MultiLightField _path=\"%1\"><LightField name=\"head\"/>"
                           "<OpenGL _path=\"%1\"><LightField name=\"head\" file=\"%2\"/>"
                           "</OpenGL></MultiLightField>")
                .arg(info.absolutePath(), info.fileName())));
        // The scene goes straight to the viewer and not through the window's openFile().
        window.viewer()->setScene(document.documentElement());
        ASSERT_NE(loadedLightField(), nullptr);
        drawFrame();
    }
    const LightField* loadedLightField() const {
        const QLightFieldRenderObject* object = window.viewer()->lightFieldObject();
        // Null both when the view has no light field object and when the object has no data yet.
        return object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    }
    // Paints one frame on screen and lets the window take note of it.
    void drawFrame() {
        QTest::qWait(20); // a repaint right after the last one would be deferred
        window.viewer()->updateGL();
        QCoreApplication::processEvents();
    }
    // A key pressed in the view. Window shortcuts need the window active, and
    // test windows of other processes on the same display can take the focus:
    // it is given back right before the key, with no event in between.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QApplication::setActiveWindow(&window);
        QTest::keyClick(window.viewer(), Qt::Key(key), modifiers);
    }
    // Runs `open`, which should bring up a file dialog titled `title`, and hands
    // the dialog to `handle`.
    static void inFileDialog(const char* title, const std::function<void()>& open,
                             const std::function<void(QFileDialog*)>& handle) {
        // The handler is armed before `open` runs, because a modal dialog returns only when it is
        // closed. For the same reason `handle` must end with accept() or reject().
        apptest::inNextModal<QFileDialog>(open, [&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), title);
            handle(dialog);
        });
    }

    // Declared before the window and so destroyed after it: the folder is there for as long as the
    // window may write to it.
    QTemporaryDir out;
    QPrismoWindow window;
    std::vector<std::pair<QString, QString>> boxes;
};

TEST_F(KeysWindow, ShortcutsReachTheirCommands) {
    const QString pictures = out.filePath("Pictures");
    // Gives 0 while the folder does not exist, as listing it then finds nothing.
    const auto screenshots = [&] { return QDir(pictures).entryList(QDir::Files).size(); };
    // Builds the check for a step. `on` is captured by value, because the returned lambda runs
    // long after this call has ended. The window's state and the menu's tick must agree, whichever
    // key made the change.
    const auto fullScreen = [&](bool on) {
        return [&, on] {
            EXPECT_EQ(bool(window.windowState() & Qt::WindowFullScreen), on);
            EXPECT_EQ(window.menus().fullScreenAction()->isChecked(), on);
        };
    };
    struct Step {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::function<void()> check;
    };
    // The steps run in order on one window, and each starts from what the one before left. F11 is
    // pressed a third time so that Escape has a full screen to leave, and F1 so that it has an
    // overview to hide.
    const Step steps[] = {
        {"F11 goes full screen", Qt::Key_F11, Qt::NoModifier, fullScreen(true)},
        {"F11 again leaves it", Qt::Key_F11, Qt::NoModifier, fullScreen(false)},
        {"F11 once more", Qt::Key_F11, Qt::NoModifier, fullScreen(true)},
        {"Escape leaves full screen", Qt::Key_Escape, Qt::NoModifier, fullScreen(false)},
        {"H shows the key overview", Qt::Key_H, Qt::NoModifier,
         [&] {
             EXPECT_TRUE(window.overlays()->keyOverview()->isVisible());
             // The hint and the overview take turns: an empty view shows the hint, except while
             // the overview is up.
             EXPECT_FALSE(window.overlays()->hint()->isVisible());
         }},
        {"H hides it", Qt::Key_H, Qt::NoModifier,
         [&] {
             EXPECT_FALSE(window.overlays()->keyOverview()->isVisible());
             EXPECT_TRUE(window.overlays()->hint()->isVisible()) << "nothing is open";
         }},
        {"F1 shows it", Qt::Key_F1, Qt::NoModifier,
         [&] { EXPECT_TRUE(window.overlays()->keyOverview()->isVisible()); }},
        {"Escape hides it", Qt::Key_Escape, Qt::NoModifier,
         [&] {
             EXPECT_FALSE(window.overlays()->keyOverview()->isVisible());
             EXPECT_FALSE(window.menus().keyOverviewAction()->isChecked());
         }},
        {"F12 saves a screenshot and says where", Qt::Key_F12, Qt::NoModifier,
         [&] {
             // Fatal, because first() below needs a list that is not empty.
             ASSERT_EQ(screenshots(), 1);
             const QString saved = QDir(pictures).entryList(QDir::Files).first();
             EXPECT_TRUE(saved.startsWith("orbicon-view-")) << qPrintable(saved);
             EXPECT_TRUE(
                 window.statusBar()->currentMessage().contains(QDir(pictures).filePath(saved)))
                 << qPrintable(window.statusBar()->currentMessage());
         }},
        {"F12 again does not overwrite", Qt::Key_F12, Qt::NoModifier,
         [&] { EXPECT_EQ(screenshots(), 2); }},
        {"F shows the frame rate", Qt::Key_F, Qt::NoModifier,
         [&] { EXPECT_TRUE(window.viewer()->frameRateShown()); }},
        {"F hides it", Qt::Key_F, Qt::NoModifier,
         [&] { EXPECT_FALSE(window.viewer()->frameRateShown()); }},
        {"Alt+F opens the File menu, not the frame rate", Qt::Key_F, Qt::AltModifier,
         [&] {
             EXPECT_FALSE(window.viewer()->frameRateShown());
             // The menu may come up a little after the key, so it is waited for.
             EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget(); }, 2000));
             QWidget* popup = QApplication::activePopupWidget();
             ASSERT_NE(popup, nullptr);
             EXPECT_EQ(popup->objectName(), "menu_File");
             // Closed here, because an open popup takes the keyboard and mouse input meant for the
             // window.
             popup->close();
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        press(s.key, s.modifiers);
        // Lets the events that the key has set off run before the result is read.
        QTest::qWait(20);
        s.check();
    }
}

TEST_F(KeysWindow, ViewKeysTurnZoomAndResetButLeaveCtrlAndAltToTheMenus) {
    QPrismoWidget* viewer = window.viewer();
    // Zooms are compared as factors of the zoom found at the start, so the table does not depend
    // on its value.
    const double home = QPrismoWidgetProbe::state(*viewer).camera.zoom;
    // Turning the front point (0, 0, 1) by an angle moves it sideways by the sine of that angle; a
    // turn of 30 degrees would give 0.5. The division converts the degrees to radians.
    const double step = std::sin(ZymGLFrame::kKeyTurnDegrees / ViewCamera::kDegreesPerRadian);
    struct Step {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        double frontX, frontY, zoom; // the front point's x and y, zoom over the home zoom
    };
    // Each row gives the state after its key, on top of the rows before. The zoom goes 1, 1.1,
    // 1.21, 1.1, 1.0 and 1.1, a factor of 1.1 each way. The rows with Ctrl or Alt repeat the
    // figures of the row above them, so a key that moved the view all the same would show.
    const Step steps[] = {
        {"Right turns the front to the right", Qt::Key_Right, Qt::NoModifier, step, 0, 1},
        {"Left turns it back", Qt::Key_Left, Qt::NoModifier, 0, 0, 1},
        {"Left again turns it left", Qt::Key_Left, Qt::NoModifier, -step, 0, 1},
        {"R resets", Qt::Key_R, Qt::NoModifier, 0, 0, 1},
        {"Up turns the front up", Qt::Key_Up, Qt::NoModifier, 0, step, 1},
        {"Down turns it back", Qt::Key_Down, Qt::NoModifier, 0, 0, 1},
        {"+ zooms in by a wheel notch", Qt::Key_Plus, Qt::ShiftModifier, 0, 0, 1.1},
        {"= is + without Shift", Qt::Key_Equal, Qt::NoModifier, 0, 0, 1.21},
        {"- zooms out", Qt::Key_Minus, Qt::NoModifier, 0, 0, 1.1},
        {"keypad - zooms out", Qt::Key_Minus, Qt::KeypadModifier, 0, 0, 1.0},
        {"keypad + zooms in", Qt::Key_Plus, Qt::KeypadModifier, 0, 0, 1.1},
        {"Down turns the front down", Qt::Key_Down, Qt::NoModifier, 0, -step, 1.1},
        {"Ctrl+R is not R", Qt::Key_R, Qt::ControlModifier, 0, -step, 1.1},
        {"Alt+Home is not Home", Qt::Key_Home, Qt::AltModifier, 0, -step, 1.1},
        {"Ctrl+Right does not turn", Qt::Key_Right, Qt::ControlModifier, 0, -step, 1.1},
        {"Ctrl+- does not zoom", Qt::Key_Minus, Qt::ControlModifier, 0, -step, 1.1},
        {"Home resets", Qt::Key_Home, Qt::NoModifier, 0, 0, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        press(s.key, s.modifiers);
        const CVector f = front(*viewer);
        // The tolerance covers rounding over a chain of turns and zooms; it is far smaller than a
        // single key's step.
        EXPECT_NEAR(f[0], s.frontX, 1e-9);
        EXPECT_NEAR(f[1], s.frontY, 1e-9);
        EXPECT_NEAR(QPrismoWidgetProbe::state(*viewer).camera.zoom, home * s.zoom, 1e-9);
    }
}

TEST_F(KeysWindow, CtrlOAndCtrlSOpenTheirDialogsAndSaveImageOffersANameFromTheFile) {
    showLightField();
    const QString saved = out.filePath("chosen.png");
    struct DialogCase {
        int key;
        const char* title;
        QString offered; // the file name the dialog comes up with
        QString chosen;  // accepted with this file, cancelled when empty
    };
    const DialogCase cases[] = {
        {Qt::Key_O, "Open Light Field", "", ""},
        {Qt::Key_S, "Save Image…", "head.low.png", saved},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.title);
        inFileDialog(
            c.title, [&] { press(c.key, Qt::ControlModifier); },
            [&](QFileDialog* dialog) {
                if (!c.offered.isEmpty()) {
                    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
                    // Only the last suffix is replaced: head.low.lfs becomes head.low.png. Cutting
                    // at the first dot would give head.png.
                    EXPECT_EQ(QFileInfo(dialog->selectedFiles().first()).fileName(), c.offered);
                }
                if (c.chosen.isEmpty()) {
                    // A cancelled dialog must leave the window as it was, without an error; the
                    // check of boxes after the loop covers this.
                    dialog->reject();
                } else {
                    apptest::chooseFile(dialog, c.chosen);
                    // accept() is protected in QFileDialog but public in QDialog. As it is
                    // virtual, the call through the base class still runs the file dialog's own
                    // version.
                    static_cast<QDialog*>(dialog)->accept();
                }
            });
    }
    // The picture saved has the size of the view, not of the whole window.
    EXPECT_EQ(QImage(saved).size(), window.viewer()->size());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(KeysWindow, SaveImageSaysOnScreenWhyNothingWasWritten) {
    // A name without a suffix takes the chosen filter's, as Qt's dialogs do.
    const struct {
        const char* name;
        int filter; // of the dialog's filters
        const char* written;
    } suffixed[] = {{"shot", 0, "shot.png"}, {"photo", 1, "photo.jpg"}};
    for (const auto& c : suffixed) {
        SCOPED_TRACE(c.name);
        apptest::onNextModalWidget([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // Leaves only the handler when it fails, not the test around it.
            ASSERT_NE(dialog, nullptr);
            dialog->selectNameFilter(dialog->nameFilters().value(c.filter));
            // Choosing a filter from code does not send filterSelected, as a user's choice does,
            // so it is sent by hand for whatever listens to it.
            emit dialog->filterSelected(dialog->nameFilters().value(c.filter));
            apptest::chooseFile(dialog, out.filePath(c.name));
            static_cast<QDialog*>(dialog)->accept();
        });
        press(Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(QImage(out.filePath(c.written)).size(), window.viewer()->size());
        // The name as typed must not be left behind as a second file.
        EXPECT_FALSE(QFileInfo::exists(out.filePath(c.name)));
        // Removed so that the last check of this test can expect a folder without files.
        QFile::remove(out.filePath(c.written));
    }

    struct BadName {
        QString chosen;
        QString cause;
    };
    const BadName cases[] = {
        {out.filePath("shot.gif9"), "shot.gif9: pictures cannot be written as .gif9"},
    };
    // A folder that does not exist, as a name typed into the dialog can give.
    QString error;
    // Calls the save directly with a path, without a dialog. The missing folder is named in the
    // error and not created.
    EXPECT_FALSE(window.saveImageTo(out.filePath("gone/view.png"), &error));
    EXPECT_EQ(error, "view.png: the folder " + out.filePath("gone") + " does not exist");
    // A refused save leaves nothing behind, not even a partly written file.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList());
}

TEST_F(KeysWindow, SaveAndLoadPoseGoThroughTheirDialogsAndSayWhyAPoseWasNotLoaded) {
    showLightField();
    QFile bad(out.filePath("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The text ends after the key, with neither a value nor a closing brace, so it cannot be
    // parsed as JSON.
    bad.write("{\"modelview\": ");
    bad.close();
    const struct {
        QAction* action;
        const char* title;
        QString chosen;
    } cases[] = {{window.poses().savePoseAction(), "Save Pose", out.filePath("pose")},
                 {window.poses().loadPoseAction(), "Load Pose", out.filePath("bad.json")}};
    // Saving comes first and must succeed without a message; loading the broken file then gives
    // the only one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        inFileDialog(
            c.title, [&] { c.action->trigger(); },
            [&](QFileDialog* dialog) {
                apptest::chooseFile(dialog, c.chosen);
                static_cast<QDialog*>(dialog)->accept();
            });
    }
    // The name was chosen as "pose", so the suffix was added by the save.
    QFile saved(out.filePath("pose.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("\"pose\""));
    // Fatal, because the lines below read the first entry.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Load Error");
    EXPECT_TRUE(boxes[0].second.startsWith("The pose was not loaded.\nbad.json: not valid JSON"))
        << qPrintable(boxes[0].second);
}

// Frames are timed after their paint, once the GL has finished them: each
// frame painted is timed once, and the status bar shows the time of the last.
TEST_F(KeysWindow, EveryFramePaintedIsTimedOnceAndTheStatusBarShowsItsTime) {
    showLightField("demo3", "demo.lfs");
    QPrismoWidget* viewer = window.viewer();
    // Both spies start after the light field's first frame, so neither counts a frame whose other
    // signal came before.
    QSignalSpy drawn(viewer, &ZymGLFrame::frameDrawn), timed(viewer, &ZymGLFrame::frameTimed);
    for (int i = 0; i < 3; ++i)
        drawFrame();
    // A frame is timed some while after its paint, so the last signal may still be on its way when
    // the loop ends.
    QTest::qWait(20);
    // The window system may ask for more paints than the three made here, so the timings are
    // compared with the paints counted and not with 3.
    EXPECT_GE(drawn.count(), 3);
    ASSERT_EQ(timed.count(), drawn.count());
    const double last = timed.last().first().toDouble();
    EXPECT_GT(last, 0.0);
    EXPECT_EQ(viewer->lastFrameMilliseconds(), last);
    // One decimal is shown: 3.14159 ms reads " · 3.1 ms".
    const QString figure = QStringLiteral(" · %1 ms").arg(last, 0, 'f', 1);
    EXPECT_TRUE(window.statusText().endsWith(figure)) << qPrintable(window.statusText());
    // The time stands in the permanent area, whatever the account beside it.
    auto* timing = window.statusBar()->findChild<QLabel*>("statusTiming");
    ASSERT_NE(timing, nullptr);
    // The label holds the bare time; the separator appears only in the joined text of
    // statusText().
    EXPECT_EQ(" · " + timing->text(), figure);
}

TEST_F(KeysWindow, StatusBarDescribesTheViewAndTheLastFrame) {
    // Wide enough for the whole account, which is compared in full below; the narrow case comes at
    // the end.
    window.resize(900, 320);
    auto* info = window.statusBar()->findChild<QLabel*>("statusInfo");
    auto* timing = window.statusBar()->findChild<QLabel*>("statusTiming");
    ASSERT_NE(info, nullptr);
    ASSERT_NE(timing, nullptr);
    drawFrame();
    EXPECT_TRUE(info->text().startsWith("No light field")) << qPrintable(info->text());
    EXPECT_TRUE(window.overlays()->hint()->isVisible());
    EXPECT_TRUE(window.overlays()->hint()->text().contains("lfkit make --demo"));

    // The demo at three subdivisions: levels 0 to 3, the finest drawn, in one draw.
    window.setWindowTitle("Orbicon - demo.lfs");
    showLightField("demo3", "demo.lfs");
    // 642 is 10 · 4³ + 2, the number of vertices of an icosahedron whose faces have been split in
    // four three times.
    const QString expected = "demo.lfs · 642 cameras · 128 × 128 px · level 3/3 · one draw";
    EXPECT_EQ(info->text(), expected);
    EXPECT_TRUE(timing->text().endsWith(" ms")) << qPrintable(timing->text());
    EXPECT_FALSE(window.overlays()->hint()->isVisible());

    // Time between frames is no drawing time: after a pause the last frame's
    // time and the rate still come from drawing alone.
    press(Qt::Key_F);
    // The pause is longer than the 300 ms allowed below, so a time that included it would be at
    // least 400 ms and fail.
    QTest::qWait(400);
    drawFrame();
    QPrismoWidget* viewer = window.viewer();
    EXPECT_GT(viewer->lastFrameMilliseconds(), 0.0);
    EXPECT_LT(viewer->lastFrameMilliseconds(), 300.0);
    // 1000 / 300 is about 3.3 frames a second; with the pause counted in, the rate could be 2.5 at
    // most.
    EXPECT_GT(viewer->framesPerSecond(), 1000.0 / 300.0);
    EXPECT_TRUE(timing->text().endsWith(" fps")) << qPrintable(timing->text());
    // The frame rate goes to the status bar; the title names the file alone.
    EXPECT_EQ(window.windowTitle(), "Orbicon - demo.lfs");

    // Too narrow for the whole account: the file name gives way, the rest and
    // the times stay whole.
    window.resize(330, 320);
    // The resize and the new layout of the status bar take effect through events, so these run
    // before the next frame.
    QTest::qWait(50);
    drawFrame();
    EXPECT_TRUE(info->text().contains(QString::fromUtf8("…"))) << qPrintable(info->text());
    // The account is shortened from the front: what follows the file name must still be there to
    // the last character.
    EXPECT_TRUE(info->text().endsWith(" · 642 cameras · 128 × 128 px · level 3/3 · one draw"))
        << qPrintable(info->text());
    EXPECT_TRUE(timing->text().endsWith(" fps")) << qPrintable(timing->text());
}

TEST_F(KeysWindow, KeyOverviewListsEveryKeyAndStaysOutOfSavedPictures) {
    showLightField();
    // Taken before the overview is up, as the picture that the saved one must equal.
    const QImage before = window.viewer()->grabFrameBuffer(false);
    press(Qt::Key_H);
    const QString text = window.overlays()->keyOverview()->text();
    // The overview is rich text, so a key such as "<" or "&" stands in it escaped and is searched
    // for in that form.
    for (const ViewerOverlays::Binding& b : ViewerOverlays::viewBindings())
        EXPECT_TRUE(text.contains(b.first.toHtmlEscaped())) << qPrintable(b.first);
    // Every menu shortcut the user has, as the platform writes it.
    for (const QKeySequence& key :
         {QKeySequence(QKeySequence::Open), QKeySequence(QKeySequence::Save),
          QKeySequence(Qt::Key_F11), QKeySequence(Qt::Key_F12), QKeySequence(Qt::Key_H),
          QKeySequence(Qt::Key_F1)})
        EXPECT_TRUE(text.contains(key.toString(QKeySequence::NativeText)))
            << qPrintable(key.toString());
    // These are read from the menu bar itself, so a command added to a menu later is checked
    // without a change here.
    for (const ViewerOverlays::Binding& b : ViewerOverlays::menuBindings(window.menuBar()))
        EXPECT_TRUE(text.contains(b.second.toHtmlEscaped())) << qPrintable(b.second);

    // Shown over the view, within it, and not part of its picture.
    const QRect shown = window.overlays()->keyOverview()->geometry();
    EXPECT_TRUE(window.viewer()->rect().contains(shown));
    // A label not yet laid out to its text could lie within the view as well, so a real width is
    // asked for.
    EXPECT_GT(shown.width(), 100);
    const QString path = out.filePath("with-overview.png");
    // The overview is still up at this point, which is what makes the comparison below mean
    // something.
    ASSERT_TRUE(window.saveImageTo(path));
    // Both are brought to one format without alpha, so that only the colours are compared.
    EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32),
              before.convertToFormat(QImage::Format_RGB32));
}

// Goes through the menu bar and then each menu, collecting the mnemonics in a map; one that is
// missing or already in the map fails with the item's text.
TEST(MenuMnemonics, EveryItemHasOneAndNoneRepeatsInItsMenu) {
    QPrismoWindow window;
    const auto mnemonic = [](const QString& text) {
        // The letter after the first "&" counts, in lower case because mnemonics ignore case:
        // "Save &Image" gives "i". Without an "&", or with one at the very end, the result is a
        // null character.
        const int at = text.indexOf('&');
        return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
    };
    std::map<QChar, QString> barKeys;
    for (QAction* top : window.menuBar()->actions()) {
        const QChar key = mnemonic(top->text());
        EXPECT_FALSE(key.isNull()) << qPrintable(top->text());
        // emplace() does not replace an entry, so its second value is false when an earlier item
        // already has this letter.
        EXPECT_TRUE(barKeys.emplace(key, top->text()).second) << qPrintable(top->text());
    }
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>()) {
        SCOPED_TRACE(menu->objectName().toStdString());
        // A new map for each menu, as the same letter may serve in different menus.
        std::map<QChar, QString> keys;
        for (QAction* a : menu->actions()) {
            // Separators are actions too, but have no text to carry a mnemonic.
            if (a->isSeparator()) continue;
            const QChar key = mnemonic(a->text());
            EXPECT_FALSE(key.isNull()) << qPrintable(a->text());
            EXPECT_TRUE(keys.emplace(key, a->text()).second)
                << qPrintable(a->text()) << " repeats " << qPrintable(keys[key]);
        }
    }
    // Items that open a dialog say so.
    for (int index : {0, 2, 13})
        EXPECT_TRUE(window.action(index)->text().endsWith(QChar(0x2026)))
            << qPrintable(window.action(index)->text());
}

TEST(MenuShortcuts, LeaveTheDigitsToThePoseBookmarks) {
    QPrismoWindow window;
    // Every shortcut of every action below the window is held against 18 combinations: the digits
    // 1 to 9, plain and with Ctrl.
    for (QAction* action : window.findChildren<QAction*>())
        for (const QKeySequence& key : action->shortcuts())
            for (int digit = Qt::Key_1; digit <= Qt::Key_9; ++digit)
                for (const Qt::KeyboardModifier modifier : {Qt::NoModifier, Qt::ControlModifier})
                    EXPECT_NE(key, QKeySequence(QKeyCombination(modifier, Qt::Key(digit))))
                        << qPrintable(action->text());
}

} // namespace

namespace {

// The keys image viewers have, each reaching its command, listed in the key
// overview, and working while full screen hides the menus.
TEST_F(KeysWindow, ImageViewerKeysBrowseReloadCloseCopyAndPlay) {
    const QString head = fixtures::madeLightField("opening", "head.low.lfs");
    const QString anim = fixtures::madeLightField("opening", "anim.xml");
    ASSERT_FALSE(head.isEmpty());
    ASSERT_FALSE(anim.isEmpty());
    // Numbers in numeric order; a scene document beside its light field is the same file.
    for (const char* name : {"a2.lfs", "a10.lfs", "b.lfs", "b.xml"})
        ASSERT_TRUE(QFile::copy(head, out.filePath(name)));
    // Reads the title anew on each call, since it changes with each step.
    const auto title = [&] { return window.windowTitle(); };
    ASSERT_TRUE(window.openFile(out.filePath("a2.lfs")));
    // The steps build on one another, starting from a2.lfs. Sorted as plain text, a10 would stand
    // before a2 and the first Page Down would open b.lfs. The third one must stay at b.lfs,
    // because b.xml is no entry of its own.
    const struct {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* title;
    } steps[] = {
        {"Page Down opens the next", Qt::Key_PageDown, Qt::NoModifier, "Orbicon - a10.lfs"},
        {"and the next", Qt::Key_PageDown, Qt::NoModifier, "Orbicon - b.lfs"},
        {"the last stays", Qt::Key_PageDown, Qt::NoModifier, "Orbicon - b.lfs"},
        {"Page Up opens the one before", Qt::Key_PageUp, Qt::NoModifier, "Orbicon - a10.lfs"},
        {"F5 reloads", Qt::Key_F5, Qt::NoModifier, "Orbicon - a10.lfs"},
        {"Ctrl+W closes", Qt::Key_W, Qt::ControlModifier, "Orbicon"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        press(s.key, s.modifiers);
        EXPECT_EQ(title(), QString::fromUtf8(s.title));
    }
    // Closing takes away the light field itself and not just its name in the title.
    EXPECT_EQ(window.viewer()->lightFieldObject(), nullptr);
    EXPECT_TRUE(boxes.empty());

    // Space plays and pauses an animation; Ctrl+C copies the view, in full screen too.
    ASSERT_TRUE(window.openFile(anim));
    press(Qt::Key_Space);
    // The timer drives the playback, so whether it is active tells playing from paused without
    // waiting for a frame.
    EXPECT_TRUE(window.playback().timer()->isActive());
    press(Qt::Key_Space);
    EXPECT_FALSE(window.playback().timer()->isActive());
    press(Qt::Key_F11);
    // With the menu bar hidden, Ctrl+C below must work without its menu being visible.
    EXPECT_FALSE(window.menuBar()->isVisible());
    EXPECT_FALSE(window.statusBar()->isVisible());
    // The clipboard belongs to the whole desktop; cleared first, it cannot pass the check with an
    // image from elsewhere.
    QGuiApplication::clipboard()->clear();
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), window.viewer()->size());
    // Leaving full screen must bring back both bars that it hid.
    press(Qt::Key_Escape);
    EXPECT_TRUE(window.menuBar()->isVisible());
    EXPECT_TRUE(window.statusBar()->isVisible());

    press(Qt::Key_H);
    const QString overview = window.overlays()->keyOverview()->text();
    for (const char* listed : {"Space", "PgUp", "PgDown", "F5", "Ctrl+W", "Ctrl+C"})
        EXPECT_TRUE(overview.contains(QString::fromUtf8(listed))) << listed;
}

} // namespace
