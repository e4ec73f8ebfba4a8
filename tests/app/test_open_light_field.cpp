// Opening files through the main window: the one-light-field document, scene
// documents, the file's content that decides between them, and the boxes on failure.
#include "QPrismoWidgetProbe.h"
#include "QPrismoWindow.h"
#include "SceneOpening.h"
#include "ViewerOverlays.h"
#include "WindowMenus.h"

#include "GLTestSupport.h"
#include "LightFieldFixtures.h"
#include "MadeLightFieldTest.h"
#include "MadeLightFields.h"
#include "ModalWidget.h"
#include "PictureCheck.h"
#include "QGLApplication.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QOpenGLDatabase.h"
#include "RememberedState.h"
#include "RenderFixtures.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Opens real files through the main window and checks what the viewer, the title, the menus and
// the status bar show afterwards. The fixture makes small light fields available in a shared
// directory, shows a window and collects the error boxes as pairs of title and text, so that a
// failing open does not block the test. Tests write or copy variants of these files, open them by
// path, drop, dialog or recent entry, and compare the state with the one before. Tests that repeat
// an open clear the collected boxes first, since the list otherwise keeps growing.
constexpr int ProxyIdx = 3, AnaglyphIdx = 6;

// The window is a member, so each test gets a new one, while the files in the directory are shared
// by the suite. A test that writes a file under a name already in use replaces it.
class OpenLightField : public fixtures::MadeLightFieldTest {
protected:
    static void SetUpTestSuite() {
        // Tiny light fields: one image set, and three for the animation scene.
        linkForSuite("opening", {"head.low.lfs", "anim.lfs"});
    }
    void SetUp() override {
        // A failed ASSERT in the base class only returns from the base SetUp. The wrapper makes
        // this one stop too, instead of going on without the files.
        ASSERT_NO_FATAL_FAILURE(MadeLightFieldTest::SetUp());
        window.resize(128, 128);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.viewer()->grabFrameBuffer(false); // the GL set-up has run
        // With a reporter set, errors are recorded here instead of being shown in a modal box,
        // which would wait for a click.
        window.setErrorReporter(
            [this](const QString& title, const QString& text) { boxes.emplace_back(title, text); });
    }
    // GL resources can be freed only while their context is current, so the object is released
    // here, before the window and its viewer are destroyed.
    void TearDown() override {
        if (QRenderObject* object = QPrismoWidgetProbe::renderObject(*window.viewer())) {
            window.viewer()->makeCurrent();
            object->release();
            window.viewer()->doneCurrent();
        }
    }

    // Copies a file within the suite's directory and returns the full path of the copy. An earlier
    // copy is removed first, because QFile::copy does not overwrite.
    static QString copyOf(const QString& from, const QString& to) {
        QFile::remove(path(to));
        EXPECT_TRUE(QFile::copy(path(from), path(to)));
        return path(to);
    }
    // Writes raw bytes, replacing an earlier file of that name. The file is closed when the QFile
    // goes out of scope, so it is complete for the caller.
    static QString writeBytes(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return file.fileName();
    }
    static QString write(const QString& name, const QString& text) {
        return writeBytes(name, text.toUtf8());
    }
    // Gives the whole file as bytes, which the tests cut short or alter to make damaged variants.
    static QByteArray bytesOf(const QString& name) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    // Opens head.low.lfs and returns its picture.
    QImage openHead() {
        EXPECT_TRUE(window.openFile(path("head.low.lfs")));
        return window.viewer()->grabFrameBuffer(false);
    }
    // The head is still shown, named in the title, and drawn as before.
    void expectHeadShown(const QImage& before) {
        EXPECT_NE(loaded(), nullptr);
        EXPECT_EQ(QPrismoWidgetProbe::state(*window.viewer()).lightFieldName,
                  QStringLiteral("head"));
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Orbicon - head.low.lfs"));
        // A largest difference of 0 asks for the same picture pixel by pixel: after a failed open,
        // the scene must look exactly as it did before.
        gltest::PictureThresholds exact;
        exact.maxDifference = 0;
        gltest::expectPictureClose(window.viewer()->grabFrameBuffer(false), before, exact,
                                   QStringLiteral("head-after-failed-open"));
    }
    // The light field the viewer has loaded, or null.
    const LightField* loaded() const {
        // Two things can be absent: the render object itself, or the data in it when a scene names
        // no file for the light field.
        const QLightFieldRenderObject* object = window.viewer()->lightFieldObject();
        return object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    }

    QPrismoWindow window;
    // The title and text of each reported error, oldest first.
    std::vector<std::pair<QString, QString>> boxes;
};

// Opens one light field and checks the scene made for it. Its name is the file name up to the
// first dot, so "head.low.lfs" becomes "head".
TEST_F(OpenLightField, SingleFileBecomesASceneNamingItsBaseNameAndDirectory) {
    // The proxy and the Anim menu are switched on beforehand, so that the checks at the end show
    // the open itself switching them off.
    window.action(ProxyIdx)->setChecked(true);
    window.menus().animMenu()->setEnabled(true);
    ASSERT_TRUE(window.openFile(path("head.low.lfs")));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(QPrismoWidgetProbe::state(*window.viewer()).lightFieldName, QStringLiteral("head"));
    EXPECT_EQ(QPrismoWidgetProbe::state(*window.viewer()).scene, SceneKind::Single);
    const QLightFieldRenderObject* object = window.viewer()->lightFieldObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->fileName, QStringLiteral("head.low.lfs"));
    // Resolved against the file's directory, not the working directory.
    EXPECT_EQ(object->filePath, QDir(s_dir->path()).absoluteFilePath("head.low.lfs"));
    EXPECT_NE(loaded(), nullptr);
    EXPECT_FALSE(window.menus().animMenu()->isEnabled());
    EXPECT_FALSE(window.action(ProxyIdx)->isChecked());
    EXPECT_FALSE(object->showProxy);
}

// Content that starts with "<" is read as a scene document and other content as a light field,
// except that the suffix .xml makes the file a document in any case.
TEST_F(OpenLightField, TheFileDecidesHowItIsRead) {
    // Whatever its name, a binary file is a light field.
    ASSERT_TRUE(window.openFile(copyOf("head.low.lfs", "field.data")));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(QPrismoWidgetProbe::state(*window.viewer()).lightFieldName, QStringLiteral("field"));

    // A file that starts with "<" is a scene document, whatever its suffix.
    write("head-scene.lfs",
          "\n  <MultiLightField><LightField name=\"head\"/><OpenGL><LightField name=\"head\" "
          "file=\"head.low.lfs\"/></OpenGL></MultiLightField>");
    // The document begins with a line break and two spaces, so white space in front of the "<"
    // must not hide it.
    ASSERT_TRUE(window.openFile(path("head-scene.lfs")));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(QPrismoWidgetProbe::state(*window.viewer()).lightFieldName, QStringLiteral("head"));
    EXPECT_NE(loaded(), nullptr);

    // An .xml that is no XML fails as a document; the scene stays.
    const QString xml = copyOf("head.low.lfs", "binary.xml");
    // These are the bytes that opened as "field.data" above. Only the suffix makes them fail as a
    // document here.
    EXPECT_FALSE(window.openFile(xml));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, QStringLiteral("Read Error"));
    EXPECT_TRUE(boxes[0].second.startsWith(QStringLiteral("Parse Error in Line ")))
        << qPrintable(boxes[0].second);
    EXPECT_TRUE(boxes[0].second.endsWith(QStringLiteral("\n in file ") + xml))
        << qPrintable(boxes[0].second);
    EXPECT_EQ(QPrismoWidgetProbe::state(*window.viewer()).lightFieldName, QStringLiteral("head"));
    EXPECT_NE(loaded(), nullptr);

    // A scene document that does not exist fails the same way.
    boxes.clear();
    // A missing file has no content to go by, so the suffix decides: .xml gives "Read Error",
    // while a missing .lfs gives "Load Error" in the tests below.
    EXPECT_FALSE(window.openFile(path("nothing.xml")));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, QStringLiteral("Read Error"));
}

// One scene document with the boxes expected for it. An open can succeed and still report a box,
// or load no light field, so these are stated separately.
struct DocumentCase {
    const char* what;
    const char* document;
    std::vector<std::pair<QString, QString>> boxes;
    bool loads; // the light field is loaded afterwards
};

// The root tag is compared without regard to case. A wrong one is reported but does not stop the
// scene from loading.
TEST_F(OpenLightField, SceneDocumentsLoadWhateverTheirRootTag) {
    const std::vector<std::pair<QString, QString>> none;
    const DocumentCase cases[] = {
        {"MultiLightField",
         R"(<MultiLightField><LightField name="head"/><OpenGL><LightField name="head" file="head.low.lfs"/></OpenGL></MultiLightField>)",
         none, true},
        {"lower case",
         R"(<multilightfield><LightField name="head"/><OpenGL><LightField name="head" file="head.low.lfs"/></OpenGL></multilightfield>)",
         none, true},
        {"upper case",
         R"(<MULTILIGHTFIELD><LightField name="head"/><OpenGL><LightField name="head" file="head.low.lfs"/></OpenGL></MULTILIGHTFIELD>)",
         none, true},
        {"no OpenGL section", R"(<MultiLightField><LightField name="head"/></MultiLightField>)",
         none, false},
        {"wrong root tag",
         R"(<Scene><LightField name="head"/><OpenGL><LightField name="head" file="head.low.lfs"/></OpenGL></Scene>)",
         {{"Parse Error", "Expected tag \"MultiLightField\""}},
         true},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        // openFile returns true for all five documents, even for the one without an OpenGL
        // section. Each pass overwrites scene.xml, so the same path must be read anew.
        EXPECT_TRUE(window.openFile(write("scene.xml", QString::fromUtf8(c.document))));
        EXPECT_EQ(boxes, c.boxes);
        // The name comes from the document's LightField element, so it is set even when no light
        // field is loaded.
        EXPECT_EQ(QPrismoWidgetProbe::state(*window.viewer()).lightFieldName,
                  QStringLiteral("head"));
        EXPECT_EQ(loaded() != nullptr, c.loads);
    }
}

// The characters &, <, > and both quotes have a meaning in XML, so a file name placed in a
// document without escaping would break it or change the name.
TEST_F(OpenLightField, FileNamesWithMarkupCharactersOpen) {
    for (const char* name : {"a&b.lfs", "x<y>.lfs", "say \"cheese\".lfs", "it's.lfs"}) {
        SCOPED_TRACE(name);
        boxes.clear();
        EXPECT_TRUE(window.openFile(copyOf("head.low.lfs", QString::fromUtf8(name))));
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(QPrismoWidgetProbe::state(*window.viewer()).lightFieldName,
                  QFileInfo(QString::fromUtf8(name)).baseName());
        EXPECT_NE(loaded(), nullptr);
    }
}

// Opens a sound document that names an absent file, then an animation scene, then a single light
// field, all in the same window. It shows that a failure leaves nothing behind that disturbs the
// next open.
TEST_F(OpenLightField, MissingLightFieldGivesLoadErrorAndTheNextOpenWorks) {
    ASSERT_TRUE(window.openFile(path("head.low.lfs")));
    const QString missing = write(
        "missing.xml",
        R"(<MultiLightField mode="animation"><LightField name="gone"/><animation startFrame="0" endFrame="2"/>
                                <OpenGL><LightField name="gone" file="gone.lfs"/></OpenGL></MultiLightField>)");
    // The document itself parses, so the failure is a "Load Error" about the light field it names,
    // not a "Read Error" about the document.
    EXPECT_FALSE(window.openFile(missing));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, QStringLiteral("Load Error"));
    EXPECT_EQ(boxes[0].second, QStringLiteral("gone.lfs: the file does not exist"));
    // The light field shown before stays, and the window still names it.
    EXPECT_NE(loaded(), nullptr);
    EXPECT_EQ(QPrismoWidgetProbe::state(*window.viewer()).lightFieldName, QStringLiteral("head"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Orbicon - head.low.lfs"));

    // An animation scene opens next, and the Anim menu follows the scene mode.
    boxes.clear();
    const QString anim = write(
        "anim-scene.xml",
        R"(<MultiLightField mode="animation"><LightField name="anim"/><animation startFrame="0" endFrame="9"/>
                                <OpenGL><LightField name="anim" file="anim.lfs"/></OpenGL></MultiLightField>)");
    // Checked by hand so that the test below can see the open clear it.
    window.action(ProxyIdx)->setChecked(true);
    EXPECT_TRUE(window.openFile(anim));
    EXPECT_TRUE(boxes.empty());
    ASSERT_NE(loaded(), nullptr);
    // The document asks for frames 0 to 9, but the file has three image sets. The range must
    // therefore end at frame 2, the last one that exists.
    EXPECT_EQ(loaded()->imageSets.size(), 3u);
    EXPECT_TRUE(window.menus().animMenu()->isEnabled());
    EXPECT_FALSE(window.action(ProxyIdx)->isChecked());
    EXPECT_EQ(QPrismoWidgetProbe::state(*window.viewer()).animation.ranges.value(0).endFrame, 2);
    // The mask drops the alpha byte, so the pixel counts as drawn only when its colour is not
    // black.
    const QImage picture = window.viewer()->grabFrameBuffer(false);
    EXPECT_NE(picture.pixel(picture.width() / 2, picture.height() / 2) & 0xFFFFFF, 0u)
        << "the object in the middle";

    // Going back to a single light field must disable the Anim menu again.
    EXPECT_TRUE(window.openFile(path("head.low.lfs")));
    EXPECT_FALSE(window.menus().animMenu()->isEnabled());
}

struct FailedOpenCase {
    const char* what;
    QString file;
    QString text; // of the box, or its start when `prefix`
    bool prefix;
};

// Opens files that fail at different stages and checks that each gives one box with its cause,
// while the light field shown before stays in place.
TEST_F(OpenLightField, FailedOpensKeepTheSceneAndNameTheFileAndCause) {
    const QByteArray head = bytesOf("head.low.lfs");
    writeBytes("notes.lfs", QByteArray("Remember to make the demo at level 4.\n"));
    writeBytes("empty.lfs", QByteArray());
    // Keeps the first 4096 bytes, which is where the message says the file ends. The total in the
    // expected text is formatted with the English locale, so the grouping commas do not depend on
    // the machine's settings.
    writeBytes("cut.lfs", head.left(4096));
    // A light field of a parameterization no renderer draws: it fails after reading,
    // once the shown scene has been given up, and that scene is put back.
    QByteArray odd = head;
    // Only the byte at offset 2 differs from the good file. The length is unchanged, so the file
    // is not reported as truncated.
    odd[2] = 2;
    writeBytes("odd.lfs", odd);
    const FailedOpenCase cases[] = {
        {"text", "notes.lfs", "notes.lfs: not a light field file", false},
        {"empty", "empty.lfs", "empty.lfs: the file is empty", false},
        {"truncated", "cut.lfs",
         QStringLiteral("cut.lfs: the file ends at byte 4,096 of %1")
             .arg(QLocale(QLocale::English).toString(qlonglong(head.size()))),
         false},
        {"missing", "gone.lfs", "gone.lfs: the file does not exist", false},
        {"no renderer", "odd.lfs",
         "no suitable light field renderer available\nwhile loading odd.lfs", false},
    };
    // With nothing shown before, a load that fails leaves an empty, untitled view.
    EXPECT_FALSE(window.openFile(path("odd.lfs")));
    // The title is the bare application name, without " - " and a file name.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Orbicon"));
    EXPECT_TRUE(QPrismoWidgetProbe::state(*window.viewer()).lightFieldName.isEmpty());
    EXPECT_EQ(QPrismoWidgetProbe::renderObject(*window.viewer()), nullptr);

    // The picture is taken once and compared after every case. The cases follow one another in the
    // same window, so the scene has to survive all five failures.
    const QImage before = openHead();
    for (const FailedOpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        EXPECT_FALSE(window.openFile(path(c.file)));
        // Stops the test when no box was reported, because the lines below read the first one.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].first, QStringLiteral("Load Error"));
        EXPECT_EQ(boxes[0].second, c.text);
        expectHeadShown(before);
    }
}

// A light field that opens but draws nothing says why, in a box, the status bar
// and the view, until a file that draws is opened.
TEST_F(OpenLightField, LightFieldsThatDrawNothingSayWhy) {
    // Both files made here are readable, so openFile returns true for them. The reason for the
    // empty view is reported in addition, not as a failed load.
    ASSERT_TRUE(
        fixtures::copyWithUnknownCameras(path("head.low.lfs"), path("unknown-cameras.lfs")));
    // lfkit make --cameras writes a part: cameras without levels of detail.
    QProcess lfkit;
    // The camera range 0:5 includes both ends, which gives the 6 cameras named in the expected
    // message. The small size and the single sample keep the run short.
    lfkit.start(QStringLiteral(LFKIT_PATH),
                {"make", "--demo", "--subdivisions", "1", "--size", "16", "--samples", "1",
                 "--cameras", "0:5", "-o", path("part.lfs")});
    // Waits at most 120 seconds. If the tool fails, its error output goes into the test's message.
    ASSERT_TRUE(lfkit.waitForFinished(120000));
    ASSERT_EQ(lfkit.exitCode(), 0) << lfkit.readAllStandardError().toStdString();
    const struct {
        const char* file;
        const char* cause;
    } cases[] = {
        {"unknown-cameras.lfs", "names a camera the file lacks (it has 12 cameras)"},
        {"part.lfs", "part.lfs is a part of a light field: it holds 6 cameras but no levels of "
                     "detail to draw them with. Join the parts with lfkit merge."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        boxes.clear();
        EXPECT_TRUE(window.openFile(path(c.file)));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].first, QStringLiteral("Nothing to Draw"));
        EXPECT_TRUE(boxes[0].second.contains(QString::fromUtf8(c.cause)))
            << boxes[0].second.toStdString();
        // The status bar repeats the text of the box word for word, so the cause can still be read
        // after the box is closed.
        EXPECT_EQ(window.statusBar()->currentMessage(), boxes[0].second);
        window.viewer()->grabFrameBuffer(false); // a paint, after which the overlays follow
        QLabel* hint = window.overlays()->hint();
        EXPECT_TRUE(hint->isVisible());
        // The hint holds HTML, so the cause is looked for in its escaped form.
        EXPECT_TRUE(hint->text().contains(QString::fromUtf8(c.cause).toHtmlEscaped()))
            << hint->text().toStdString();
        // A file that draws again clears the warning.
        boxes.clear();
        // openHead() also grabs a frame, and it is this paint that lets the hint disappear before
        // it is checked below.
        openHead();
        EXPECT_TRUE(boxes.empty());
        EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
        EXPECT_FALSE(hint->isVisible());
    }
}

// Cancels a load while it runs. The scene shown before must return pixel for pixel, and the cancel
// is noted in the status bar without an error box.
TEST_F(OpenLightField, CancelledLoadKeepsThePreviousScene) {
    const QImage before = openHead();
    // Cancel is pressed as soon as the load lets events through.
    bool pressed = false;
    // A zero timer fires the next time events are processed. Nothing here runs the event loop
    // before openFile, so the handler runs inside the load, when the progress dialog exists.
    QTimer::singleShot(0, &window, [&] {
        auto* progress = window.findChild<QProgressDialog*>();
        ASSERT_NE(progress, nullptr);
        auto* cancel = progress->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        progress->cancel();
        pressed = true;
    });
    EXPECT_FALSE(window.openFile(path("anim.lfs")));
    // Proves that the load did let events through. Without it, a load that failed for another
    // reason could look like a cancel.
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(boxes.empty()) << "a cancel is no error";
    EXPECT_TRUE(window.statusBar()->currentMessage().contains(QStringLiteral("cancelled")));
    expectHeadShown(before);
    // The progress dialog must be destroyed, not just hidden, or the next search for one could
    // find the old dialog.
    EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr);
    // The next load runs to the end.
    EXPECT_TRUE(window.openFile(path("anim.lfs")));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Orbicon - anim.lfs"));
}

// Checks the real message box for a file that fails at once and for one that fails only after it
// was read. The second kind has had a progress dialog, which must not come up over the box.
TEST_F(OpenLightField, ErrorBoxIsCentredOnTheWindowAndStaysUncovered) {
    // Without a reporter the window shows its own message box again, which is what this test needs
    // to look at.
    window.setErrorReporter(nullptr);
    window.resize(400, 300);
    QByteArray odd = bytesOf("head.low.lfs");
    odd[2] = 2;
    for (const QString& name : {QStringLiteral("notes.lfs"), QStringLiteral("odd.lfs")}) {
        SCOPED_TRACE(name.toStdString());
        writeBytes(name, name == QLatin1String("odd.lfs") ? odd : QByteArray("plain text\n"));
        bool seen = false;
        // Runs while openFile is still waiting inside the modal box, so the box can be measured
        // and the window moved under it.
        apptest::onNextModalWidget([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_TRUE(box->text().contains(name)) << qPrintable(box->text());
            // Long enough for a progress dialog's delayed showing.
            QTest::qWait(700);
            // Adds the horizontal and vertical distance between the two centres. Up to 4 pixels
            // are allowed for rounding: an offset of (2, -2) passes, (3, 2) does not.
            const auto expectCentred = [&] {
                const QPoint offset =
                    box->frameGeometry().center() - window.frameGeometry().center();
                EXPECT_LE(offset.manhattanLength(), 4)
                    << offset.x() << "," << offset.y() << " from the window's centre";
            };
            expectCentred();
            // A window placed late (by a window manager at start-up) takes its box along.
            window.move(window.pos() + QPoint(60, 40));
            // Gives the window system time to deliver the move before the box is measured again.
            QTest::qWait(50);
            expectCentred();
            for (QWidget* top : QApplication::topLevelWidgets())
                EXPECT_FALSE(qobject_cast<QProgressDialog*>(top) && top->isVisible());
            // The box must still be the one that takes input, even after the wait and the move.
            EXPECT_EQ(QApplication::activeModalWidget(), box);
        });
        EXPECT_FALSE(window.openFile(path(name)));
        EXPECT_TRUE(seen);
    }
}

// Sends the viewer the drag and drop events Qt would send. The first light field among the dropped
// files is opened, and the status bar names what was left out.
TEST_F(OpenLightField, DroppedFilesOpen) {
    const QString field = copyOf("head.low.lfs", "dropped.lfs");
    struct DropCase {
        const char* what;
        // Only local light field files make a drop acceptable. A web address is refused even
        // though it ends in .lfs.
        QList<QUrl> urls;
        bool accepted;
        const char* status; // what the status bar says of files left unopened
    };
    const QString second = copyOf("head.low.lfs", "second.lfs");
    const QString third = copyOf("head.low.lfs", "third.lfs");
    const DropCase cases[] = {
        {"a text file", {QUrl::fromLocalFile(path("notes.txt"))}, false, ""},
        {"a web address", {QUrl("https://example.org/demo.lfs")}, false, ""},
        {"a light field among others",
         {QUrl::fromLocalFile(path("notes.txt")), QUrl::fromLocalFile(field)},
         true,
         ""},
        {"two light fields",
         {QUrl::fromLocalFile(field), QUrl::fromLocalFile(second)},
         true,
         "2 files dropped: opened dropped.lfs, not second.lfs (one file at a time)"},
        {"three light fields",
         {QUrl::fromLocalFile(field), QUrl::fromLocalFile(second), QUrl::fromLocalFile(third)},
         true,
         "3 files dropped: opened dropped.lfs, not second.lfs and 1 more (one file at a time)"},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        QMimeData data;
        data.setUrls(c.urls);
        const QPoint at = window.viewer()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.viewer(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        // Qt delivers no drop to a widget that refused the drag, so none is sent for these cases.
        if (!c.accepted) continue;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.viewer(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        // The file may be opened only after the drop event has returned, so the test waits for the
        // name to change instead of checking it at once.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return QPrismoWidgetProbe::state(*window.viewer()).lightFieldName ==
                   QLatin1String("dropped");
        }));
        EXPECT_NE(loaded(), nullptr);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Orbicon - dropped.lfs"));
        // The text names the opened file and the second one, and counts the rest: with three files
        // that is 3 - 2 = 1 more. With a single light field the status bar stays empty.
        EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromUtf8(c.status));
        // Closed, so the next drop opens it afresh.
        for (QAction* action : window.findChildren<QAction*>())
            if (action->text() == QLatin1String("Clos&e")) action->trigger();
        // If the scene were still open, the wait in the next pass would succeed at once without
        // showing that the drop did anything.
        ASSERT_EQ(loaded(), nullptr);
    }
}

// Follows the start folder of the open dialog through its three sources, from the weakest to the
// strongest: the working directory, the folder of the open file, then the folder last used in the
// dialog.
TEST_F(OpenLightField, OpenDialogStartsInTheLastFolderElseTheOpenFilesElseTheWorkingOne) {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    ASSERT_TRUE(QFile::copy(path("head.low.lfs"), elsewhere.filePath("far.lfs")));
    const QString work = QGLApplication::s_pApp->workingDir().absolutePath();

    // No file is open and no dialog was used yet, so only the working directory is left.
    EXPECT_EQ(window.files().openDialogStartDir(), work);
    openHead();
    EXPECT_EQ(window.files().openDialogStartDir(), QDir(s_dir->path()).absolutePath());

    // A file picked in the dialog, whatever filter is selected, opens by its content.
    apptest::onNextModalWidget([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->directory().absolutePath(), QDir(s_dir->path()).absolutePath());
        // Picks the scene filter although the chosen file is a light field, to show that the
        // filter does not decide how the file is read.
        dialog->selectNameFilter(SceneOpening::sceneFilter);
        dialog->setDirectory(elsewhere.path());
        apptest::chooseFile(dialog, elsewhere.filePath("far.lfs"));
        static_cast<QDialog*>(dialog)->accept();
    });
    // The first table entry is Open. The dialog opens inside this call and the file is loaded by
    // the time it returns, so the checks can follow directly.
    window.action(0)->trigger();
    EXPECT_EQ(QPrismoWidgetProbe::state(*window.viewer()).lightFieldName, QStringLiteral("far"));
    EXPECT_TRUE(boxes.empty());
    // Opening from elsewhere without the dialog leaves the folder last used.
    openHead();
    EXPECT_EQ(window.files().openDialogStartDir(), QDir(elsewhere.path()).absolutePath());
}

// Closes one window and builds another to stand for a restart. The size, the stereo mode, the
// recent files and the proxy choice must all come back from the stored settings.
TEST_F(OpenLightField, RememberedStateSurvivesARestart) {
    {
        // The inner block destroys this window before the second one is built, so the state can
        // reach the second only through what was stored.
        QPrismoWindow first;
        first.restoreRememberedState();
        first.setErrorReporter([](const QString&, const QString&) {});
        first.resize(300, 220);
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        // The first file is opened again at the end. It must move to the front rather than appear
        // twice, which gives the two entries expected below.
        for (const char* name : {"head.low.lfs", "anim.lfs", "head.low.lfs"})
            ASSERT_TRUE(first.openFile(path(QString::fromUtf8(name))));
        first.action(AnaglyphIdx)->trigger();
        first.action(ProxyIdx)->trigger();
        first.close();
    }
    QPrismoWindow second;
    second.restoreRememberedState();
    second.resize(512, 512); // as the application runner does, from its configuration
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    // The remembered size has to win over the 512 x 512 set after the restore. It may be applied
    // only once the window is shown, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.size() == QSize(300, 220); }))
        << second.width() << "x" << second.height();
    EXPECT_TRUE(second.action(AnaglyphIdx)->isChecked());
    EXPECT_EQ(QPrismoWidgetProbe::state(*second.viewer()).stereo, StereoMode::Anaglyph);
    const QStringList recent{QFileInfo(path("head.low.lfs")).absoluteFilePath(),
                             QFileInfo(path("anim.lfs")).absoluteFilePath()};
    EXPECT_EQ(second.files().recentFiles(), recent);
    // Files opened without the dialog set no folder, and none is open yet.
    EXPECT_EQ(second.files().openDialogStartDir(),
              QGLApplication::s_pApp->workingDir().absolutePath());

    // The recent entries open their files, with the proxy choice of last time.
    const QList<QAction*> entries = second.menus().recentFilesMenu()->actions();
    // The menu also holds items that are not files, so at least two entries are asked for, not
    // exactly two.
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries[1]->text(), QStringLiteral("&2 anim.lfs"));
    entries[1]->trigger();
    EXPECT_EQ(second.windowTitle(), QStringLiteral("Orbicon - anim.lfs"));
    // A proxy choice brought back from the settings is applied to the file opened here, whereas a
    // check mark set by hand in the tests above is cleared by an open.
    EXPECT_TRUE(second.action(ProxyIdx)->isChecked());
    ASSERT_NE(QPrismoWidgetProbe::renderObject(*second.viewer()), nullptr);
    EXPECT_TRUE(QPrismoWidgetProbe::renderObject(*second.viewer())->showProxy);
    // TearDown releases only the object of the fixture's own window, so this one is released here,
    // with its context current.
    second.viewer()->makeCurrent();
    QPrismoWidgetProbe::renderObject(*second.viewer())->release();
    second.viewer()->doneCurrent();
}

// A recent file deleted since goes from the list when the menu opens or the
// entry is tried; a long name, or a 100,000-character entry written into the
// settings, is cut so that the menu keeps a usable width.
TEST_F(OpenLightField, RecentFilesDropTheVanishedAndCutTheLong) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The names stand for three cases: one file deleted before the menu opens, one deleted before
    // it is opened, and one that stays but has a very long name.
    const QString gone = dir.filePath("gone.lfs"), tried = dir.filePath("tried.lfs");
    const QString longName = dir.filePath(QString(240, QLatin1Char('x')) + ".lfs");
    const QString huge = "/" + QString(100000, QLatin1Char('y')) + ".lfs";
    for (const QString& copy : {gone, tried, longName})
        ASSERT_TRUE(QFile::copy(path("anim.lfs"), copy));
    RememberedState::clearRecentFiles();
    // Each added entry goes to the front, so the list read back below is in the opposite order.
    // The huge entry names a file that was never created.
    for (const QString& entry : {huge, tried, gone, longName})
        RememberedState::addRecentFile(entry);
    // Empties the stored list even when an ASSERT ends the test early. It is declared before the
    // window, so it is destroyed after it and has the last word on the settings.
    struct Cleared {
        ~Cleared() { RememberedState::clearRecentFiles(); }
    } cleared;

    // A window of its own, hiding the fixture's member, because the list must be filled before the
    // window restores it.
    QPrismoWindow window;
    window.setErrorReporter([](const QString&, const QString&) {});
    window.restoreRememberedState();
    QMenu* menu = window.menus().recentFilesMenu();
    // Restoring does not look for the files, so the huge entry is still in the list at this point.
    ASSERT_EQ(window.files().recentFiles(), (QStringList{longName, gone, tried, huge}));
    for (const QAction* entry : menu->actions()) {
        EXPECT_LT(entry->text().size(), 100) << entry->text().left(100).toStdString();
        EXPECT_LT(entry->toolTip().size(), 300);
    }
    EXPECT_LT(menu->sizeHint().width(), 1000);

    ASSERT_TRUE(QFile::remove(gone));
    // Sends the signal the menu gives before it opens, without showing the menu. The direct
    // connection makes the list up to date when the call returns.
    QMetaObject::invokeMethod(menu, "aboutToShow", Qt::DirectConnection);
    // The huge entry goes together with the deleted one, as neither file exists. The file "tried"
    // is still there and stays.
    EXPECT_EQ(window.files().recentFiles(), (QStringList{longName, tried}));
    EXPECT_EQ(RememberedState::recentFiles(), (QStringList{longName, tried}));
    EXPECT_EQ(menu->actions().size(), 4) << "two entries, the separator and Clear List";

    ASSERT_TRUE(QFile::remove(tried));
    // Opening a vanished file fails and removes it from both the window's list and the stored one,
    // without the menu being opened.
    EXPECT_FALSE(window.openFile(tried));
    EXPECT_EQ(window.files().recentFiles(), QStringList{longName});
    EXPECT_EQ(RememberedState::recentFiles(), QStringList{longName});
}

// Works on plain lists, without a window or stored settings. Twelve files numbered 0 to 11 leave
// the newest ten, from 11 down to 2.
TEST(RecentFiles, NewestFirstWithoutRepeatsAndAtMostTen) {
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files = RememberedState::withRecentFile(files, QStringLiteral("/data/%1.lfs").arg(i));
    ASSERT_EQ(files.size(), RememberedState::recentFileCount);
    EXPECT_EQ(files.first(), QStringLiteral("/data/11.lfs"));
    EXPECT_EQ(files.last(), QStringLiteral("/data/2.lfs"));
    // File 5 is already in the list, so it moves to the front. The length stays the same and no
    // other file is pushed out.
    files = RememberedState::withRecentFile(files, QStringLiteral("/data/5.lfs"));
    EXPECT_EQ(files.size(), RememberedState::recentFileCount);
    EXPECT_EQ(files.first(), QStringLiteral("/data/5.lfs"));
    EXPECT_EQ(files.count(QStringLiteral("/data/5.lfs")), 1);
}

// Closes the window by its keyboard shortcut rather than by triggering the action, so the key
// binding is tested as well.
TEST_F(OpenLightField, QuitClosesTheWindow) {
    EXPECT_EQ(window.menus().quitAction()->shortcut(), QKeySequence(QKeySequence::Quit));
    // Qt matches a window's shortcuts only while that window is active, so the key press has to
    // wait for the activation.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
