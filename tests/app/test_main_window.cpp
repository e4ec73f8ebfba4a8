// The main window: menu table, command states, stereo and proxy switches,
// saving the view and the file dialogs' set-up.
#include "AnimationPlayback.h"
#include "QPrismoWidgetProbe.h"
#include "QPrismoWindow.h"
#include "WindowMenus.h"

#include "ModalWidget.h"
#include "QException.h"
#include "QGLApplication.h"
#include "QRenderObject.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Indices into the menu table.
constexpr int OpenIdx = 0, SaveIdx = 2, ProxyIdx = 3, OffIdx = 5, AnaglyphIdx = 6, StartIdx = 7,
              StopIdx = 8, StepIdx = 9, ForwardIdx = 11, ReverseIdx = 12;

// A render object that draws nothing and holds no GL resources. It is built from an empty
// QDomElement and lets a test watch the showProxy flag without loading a light field.
class TestRenderObject : public QRenderObject {
public:
    TestRenderObject() : QRenderObject(QDomElement()) {}
    void initialize() override {}
    void release() override {}
    void render() override {}
    void render(int) override {}
};

// A window on screen, so that its viewer has a GL context and repaints at once.
class ShownWindow : public ::testing::Test {
protected:
    // The order matters: the window must be exposed before its viewer can be painted, and the grab
    // forces a first paint so that later frame counts and GL calls start from a viewer that is set
    // up.
    void SetUp() override {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.viewer()->grabFrameBuffer(false); // makes sure the GL set-up has run
    }
    // Clears the viewer's pointer while the window still exists. A test that returns early from a
    // failed ASSERT may have left its own stack object there, which is gone by now.
    void TearDown() override { QPrismoWidgetProbe::renderObject(*window.viewer()) = nullptr; }
    QPrismoWindow window;
};

// A menu text as the table has it: without mnemonic marks and without the "…"
// of items that open a dialog.
QString tableText(QString text) {
    // Turns "&Open…" into "Open". Every "&" is dropped, and a "…" only when it is the last
    // character.
    text.remove('&');
    if (text.endsWith(QChar(0x2026))) text.chop(1);
    return text;
}

// Compares the menu bar with the entry table in three passes: the top-level titles and object
// names, then the order of the actions in each menu, then the text and shortcut of each entry.
TEST(MainWindow, MenuBarHoldsTheTableInOrder) {
    QPrismoWindow window;
    QMenuBar* bar = window.menuBar();

    QStringList titles, names;
    // An action without a menu adds an empty name, so a plain command on the menu bar shows up as
    // a difference in the list.
    for (QAction* a : bar->actions()) {
        titles << tableText(a->text());
        names << (a->menu() ? a->menu()->objectName() : QString());
    }
    EXPECT_EQ(titles, (QStringList{"File", "View", "Anim", "Help"}));
    EXPECT_EQ(names, (QStringList{"menu_File", "menu_View", "menu_Anim", "menu_Help"}));

    QMenu* stereo = bar->findChild<QMenu*>("menu_Stereo");
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(tableText(stereo->title()), "Stereo");

    // Each menu holds the table's actions in table order; View ends with the
    // Stereo submenu, Anim with the Rate submenu. Items that are not in the
    // table may follow or come between.
    QMenu* rate = bar->findChild<QMenu*>("menu_Rate");
    // The Rate submenu belongs to the playback object, and the one found in the menu bar must be
    // that same menu, not a second one with the same name.
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate, window.playback().rateMenu());
    // One menu to check: the table indices of its actions, the submenu that closes it, or null for
    // none, and whether the File menu's additional entries are expected.
    struct MenuCase {
        const char* name;
        std::vector<int> indices;
        QMenu* endsWith;
        bool withFileEntries = false; // the recent files after Open, Quit at the end
    };
    const MenuCase menus[] = {
        {"menu_File", {0, 1, 2}, nullptr, true},
        {"menu_View", {3, 4}, stereo},
        {"menu_Stereo", {5, 6}, nullptr},
        {"menu_Anim", {7, 8, 9, 10, 11, 12}, rate},
        {"menu_Help", {13}, nullptr},
    };
    for (const MenuCase& c : menus) {
        SCOPED_TRACE(c.name);
        QMenu* menu = bar->findChild<QMenu*>(c.name);
        ASSERT_NE(menu, nullptr);
        QList<QAction*> expected;
        for (int i : c.indices)
            expected << window.action(i);
        if (c.endsWith) expected << c.endsWith->menuAction();
        if (c.withFileEntries) {
            // Inserting at position 1 puts the recent files between table entries 0 and 1, so the
            // File menu is expected as entry 0, recent files, entry 1, entry 2, Quit.
            expected.insert(1, window.menus().recentFilesMenu()->menuAction());
            expected << window.menus().quitAction();
        }
        // Keeps the menu's own order and leaves out actions that are not expected. Additional
        // items are thus ignored, while a missing, repeated or misplaced one makes the lists
        // differ.
        QList<QAction*> inTable;
        for (QAction* a : menu->actions())
            if (expected.contains(a)) inTable << a;
        EXPECT_EQ(inTable, expected);
    }

    // Items keep the table's texts; the commands with a standard key have it.
    const QStringList& entries = QPrismoWindow::menuEntries();
    // The loop below and the index constants rely on this count, so the test stops here when the
    // table has another length.
    ASSERT_EQ(entries.size(), 14);
    for (int i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].toStdString());
        // An entry is a path joined by "->". Its last part is the item's text, or "---" for a
        // separator.
        const QString item = entries[i].split("->").last();
        QAction* a = window.action(i);
        EXPECT_EQ(a->isSeparator(), item == "---");
        if (!a->isSeparator()) {
            EXPECT_EQ(tableText(a->text()), item);
        }
        // Entries other than Open and Save must have no shortcut, which is what the empty key
        // sequence stands for.
        const QKeySequence expectedKey = i == OpenIdx   ? QKeySequence(QKeySequence::Open)
                                         : i == SaveIdx ? QKeySequence(QKeySequence::Save)
                                                        : QKeySequence();
        EXPECT_EQ(a->shortcut(), expectedKey);
    }
}

// Checks a window that was built but neither shown nor given a file. The Anim menu as a whole is
// disabled then, although most of the actions in it are enabled.
TEST(MainWindow, InitialStates) {
    QPrismoWindow window;
    EXPECT_EQ(window.size(), QSize(512, 512));
    EXPECT_EQ(window.centralWidget(), window.viewer());
    EXPECT_EQ(window.menus().animMenu(), window.menuBar()->findChild<QMenu*>("menu_Anim"));
    EXPECT_FALSE(window.menus().animMenu()->isEnabled());
    EXPECT_FALSE(window.playback().timer()->isActive());
    // 24 image sets per second.
    EXPECT_EQ(window.playback().timer()->interval(), 42);
    // The timer holds whole milliseconds: 1000 / 24 = 41.67 becomes 42. Read back from the
    // interval the rate would be about 23.8, so the exact 24 is checked on its own.
    EXPECT_EQ(window.playback().rate(), 24.0);

    struct StateCase {
        int index;
        bool enabled, checkable, checked;
    };
    const StateCase states[] = {
        {OpenIdx, true, false, false},    {SaveIdx, true, false, false},
        {ProxyIdx, true, true, false},    {OffIdx, true, true, true},
        {AnaglyphIdx, true, true, false}, {StartIdx, true, false, false},
        {StopIdx, false, false, false},   {StepIdx, true, false, false},
        {ForwardIdx, true, true, true},   {ReverseIdx, true, true, false},
        {13, true, false, false},
    };
    // Stop is the one disabled entry, as nothing plays yet. Of the two exclusive pairs, stereo
    // starts at off and the direction at forward.
    for (const StateCase& s : states) {
        SCOPED_TRACE(QPrismoWindow::menuEntries()[s.index].toStdString());
        QAction* a = window.action(s.index);
        EXPECT_EQ(a->isEnabled(), s.enabled);
        EXPECT_EQ(a->isCheckable(), s.checkable);
        EXPECT_EQ(a->isChecked(), s.checked);
    }
}

// Triggers the two stereo entries in turn and compares the viewer's mode with the check marks,
// which must agree after each step.
TEST(MainWindow, StereoEntriesAreExclusiveAndSetTheViewerMode) {
    QPrismoWindow window;
    QAction* off = window.action(OffIdx);
    QAction* anaglyph = window.action(AnaglyphIdx);
    ASSERT_NE(off->actionGroup(), nullptr);
    EXPECT_EQ(off->actionGroup(), anaglyph->actionGroup());
    EXPECT_TRUE(off->actionGroup()->isExclusive());

    // Each step: the entry chosen, then the mode and check marks expected.
    struct Step {
        int index;
        int mode;
        bool offChecked;
    };
    const Step steps[] = {
        {AnaglyphIdx, 1, false},
        {AnaglyphIdx, 1, false}, // the checked entry again stays checked
        {OffIdx, 0, true},
        {OffIdx, 0, true},
    };
    for (const Step& s : steps) {
        // trigger() acts like a click and would uncheck a lone checkable action. The exclusive
        // group prevents that, so choosing the current entry again changes nothing.
        window.action(s.index)->trigger();
        EXPECT_EQ(int(window.viewer()->state().stereo), s.mode);
        EXPECT_EQ(off->isChecked(), s.offChecked);
        EXPECT_EQ(anaglyph->isChecked(), !s.offChecked);
    }
}

// Runs Start and Stop twice. The second round shows that Stop leaves the commands, the timer and
// the viewer ready for another Start.
TEST_F(ShownWindow, StartAndStopSwitchCommandsTimerAndViewer) {
    QAction* start = window.action(StartIdx);
    QAction* stop = window.action(StopIdx);
    QAction* step = window.action(StepIdx);
    QPrismoWidget* viewer = window.viewer();

    // Checks everything that has to change together. Start and Step are open only while stopped,
    // Stop only while playing, and the two directions can be chosen at any time.
    const auto expectState = [&](bool playing) {
        EXPECT_EQ(start->isEnabled(), !playing);
        EXPECT_EQ(stop->isEnabled(), playing);
        EXPECT_EQ(step->isEnabled(), !playing);
        EXPECT_EQ(window.playback().timer()->isActive(), playing);
        EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).animation.running, playing);
        EXPECT_TRUE(window.action(ForwardIdx)->isEnabled());
        EXPECT_TRUE(window.action(ReverseIdx)->isEnabled());
    };

    expectState(false);
    start->trigger();
    expectState(true);
    // The running timer drives the viewer's repaints.
    const int frames = viewer->frameCount();
    // At 42 ms per tick three more frames take about 126 ms. The limit of 5000 ms only leaves room
    // for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->frameCount() >= frames + 3; }, 5000));
    stop->trigger();
    expectState(false);
    start->trigger();
    expectState(true);
    stop->trigger();
    expectState(false);
}

// Puts a range of frames 2 to 4 into the viewer's state by hand, so that no light field is needed.
// The steps wrap at both ends: 2 - 1 = 1 lies below the range and becomes 4, then 4 + 1 = 5 lies
// above it and becomes 2.
TEST(MainWindow, AnimCommandsReachTheViewer) {
    QPrismoWindow window;
    QPrismoWidget* viewer = window.viewer();
    QPrismoWidgetProbe::state(*viewer).animation.ranges = {AnimationRange{2, 4, "walk"}};
    QPrismoWidgetProbe::state(*viewer).animation.frame = 2;

    window.action(ReverseIdx)->trigger();
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).animation.step, -1);
    window.action(StepIdx)->trigger();
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).animation.frame,
              4); // wrapped from the start to the end
    window.action(ForwardIdx)->trigger();
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).animation.step, +1);
    window.action(StepIdx)->trigger();
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).animation.frame, 2);
}

// Toggles the proxy command on and off, first with a render object in the viewer and then without
// one. The viewer must repaint in both cases, even though only the first has a flag to set.
TEST_F(ShownWindow, ProxySetsTheRenderObjectFlagAndRepaintsAtOnce) {
    TestRenderObject object;
    for (const bool withObject : {true, false}) {
        SCOPED_TRACE(withObject ? "with a render object" : "without a render object");
        object.showProxy = false;
        QPrismoWidgetProbe::renderObject(*window.viewer()) = withObject ? &object : nullptr;
        QAction* proxy = window.action(ProxyIdx);
        // Each pass ends with the proxy switched off, so the next pass starts from an unchecked
        // action. Otherwise the expected values below would be the wrong way round.
        ASSERT_FALSE(proxy->isChecked());
        for (const bool expected : {true, false}) {
            // Qt turns a repaint within one display frame of the last one into a
            // deferred update; let a frame pass so that "at once" can be seen.
            QTest::qWait(50);
            const int frames = window.viewer()->frameCount();
            proxy->trigger();
            EXPECT_EQ(proxy->isChecked(), expected);
            // In the second pass the object is not attached to the viewer, so its flag has to stay
            // false whatever the action shows.
            EXPECT_EQ(object.showProxy, withObject && expected);
            EXPECT_GT(window.viewer()->frameCount(), frames); // without waiting for events
        }
    }
}

// Spoils one thing at a time in the menu table and expects the window's constructor to throw the
// same message for each. Besides entries without "->", a table that is too short or has no Anim
// menu is also refused.
TEST(MainWindow, EntryWithoutArrowIsABadMenuInitialization) {
    struct BadCase {
        const char* what;
        std::function<void(QStringList&)> spoil;
    };
    const BadCase cases[] = {
        {"a menu title alone", [](QStringList& t) { t[0] = "File"; }},
        {"an empty entry", [](QStringList& t) { t[13] = ""; }},
        {"a single dash", [](QStringList& t) { t[4] = "View-"; }},
        {"an entry missing from the table", [](QStringList& t) { t.removeLast(); }},
        {"no Anim menu", [](QStringList& t) { t.replaceInStrings("Anim->", "Play->"); }},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Edits a copy, so that the shared table returned by menuEntries() stays as it is for the
        // next case and for other tests.
        QStringList table = QPrismoWindow::menuEntries();
        c.spoil(table);
        try {
            // The failure after this line is reached only when the constructor accepts the spoilt
            // table.
            QPrismoWindow window(nullptr, table);
            ADD_FAILURE() << "no exception";
        } catch (const QException& e) {
            EXPECT_EQ(e.message(), "Bad Menu initialization!");
        }
    }
}

TEST_F(ShownWindow, SaveImageWritesTheViewerPictureInTheSuffixFormat) {
    QPrismoWidget* viewer = window.viewer();
    // The clear colour is state of the GL context, so the viewer's context has to be current while
    // it is set. With nothing loaded, this colour fills the whole picture.
    viewer->makeCurrent();
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    viewer->doneCurrent();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct SaveCase {
        const char* name;
        bool written;
        const char* format;
        // The largest difference allowed in a colour channel. PNG is lossless and needs room only
        // for rounding, while JPEG changes the values slightly.
        int tolerance;
    };
    const SaveCase cases[] = {
        {"view.png", true, "png", 1},
        {"view.jpg", true, "jpeg", 4},
        {"view.unknown", false, "", 0},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        EXPECT_EQ(window.saveImageTo(path), c.written);
        EXPECT_EQ(QFile::exists(path), c.written);
        // For a suffix without an image format, saving must report false and leave no file, so
        // there is nothing to read back.
        if (!c.written) continue;
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray(c.format));
        const QImage image = reader.read();
        ASSERT_EQ(image.size(), viewer->size());
        // Finds the largest channel difference over all pixels. The expected values come from the
        // clear colour: 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153.
        int worst = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(p) - 51), std::abs(qGreen(p) - 102),
                                  std::abs(qBlue(p) - 153)});
            }
        EXPECT_LE(worst, c.tolerance);
    }
    // An empty path is refused as well. The directory then holds just the PNG and the JPEG file,
    // so neither failed save left anything behind.
    EXPECT_FALSE(window.saveImageTo(QString()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(ShownWindow, FileDialogsHaveTheirCaptionsFiltersAndStartDirectories) {
    // Makes Qt use its own dialog widgets. A native dialog could not be inspected or filled in
    // through QFileDialog's widgets.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    const QDir workingDir = QGLApplication::s_pApp->workingDir();
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString saved = out.filePath("dialog.png");

    struct DialogCase {
        int index;
        QString title;
        QStringList filters;
        QString directory;
        QString chosen; // accepted with this file, or cancelled when empty
    };
    const DialogCase cases[] = {
        {OpenIdx,
         "Open Light Field",
         {"Light fields and scenes (*.lfs *.xml)", "Light Field (*.lfs)",
          "Multi Light Field (*.xml)", "All files (*)"},
         workingDir.absolutePath(), // with no folder used yet and no file open
         ""},
        {SaveIdx,
         "Save Image…",
         {"PNG image (*.png)", "JPEG image (*.jpg *.jpeg)"},
         workingDir.absolutePath(),
         saved},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        bool seen = false;
        // The handler has to be set before the trigger, because the modal dialog runs its event
        // loop inside trigger(). An ASSERT in it leaves only the handler, not the test.
        apptest::onNextModalWidget([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            seen = true;
            EXPECT_EQ(dialog->parentWidget(), &window);
            EXPECT_EQ(dialog->windowTitle(), c.title);
            EXPECT_EQ(dialog->nameFilters(), c.filters);
            EXPECT_EQ(dialog->selectedNameFilter(), c.filters.first());
            EXPECT_EQ(dialog->directory().absolutePath(), c.directory);
            if (c.chosen.isEmpty()) {
                dialog->reject();
            } else {
                apptest::chooseFile(dialog, c.chosen);
                static_cast<QDialog*>(dialog)->accept(); // public in QDialog
            }
        });
        window.action(c.index)->trigger();
        // The checks above run only if a dialog came up, so a command that opens none would pass
        // unnoticed without this.
        EXPECT_TRUE(seen);
    }
    // Accepting the save dialog must have written the chosen file, with the picture at the
    // viewer's size.
    const QImage image(saved);
    EXPECT_EQ(image.size(), window.viewer()->size());
}

} // namespace
