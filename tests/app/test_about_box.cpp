// The About dialog's form and how Help->About runs it.
#include "QPrismoWindow.h"

#include "ModalWidget.h"
#include "QAboutBox.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The box is never shown here, so all of this has to hold once the constructor is done.
TEST(AboutBox, FormObjectsTextsAndFonts) {
    QAboutBox box;
    EXPECT_EQ(box.objectName(), "QAboutBoxBase");
    EXPECT_EQ(box.windowTitle(), "About Orbicon");
    // Fixed at a size that holds its text: the window system offers neither
    // resizing nor maximising.
    EXPECT_TRUE(box.size().width() >= box.minimumSizeHint().width() &&
                box.size().height() >= box.minimumSizeHint().height());
    // Equal minimum and maximum sizes are what fixes the size in Qt.
    EXPECT_EQ(box.minimumSize(), box.size());
    EXPECT_EQ(box.maximumSize(), box.size());
    // With this hint Qt drops its default title bar buttons, so just the ones named in the flags
    // are asked for.
    EXPECT_TRUE(box.windowFlags() & Qt::CustomizeWindowHint) << "the buttons are as given";
    EXPECT_FALSE(box.windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(box.windowFlags() & Qt::WindowCloseButtonHint);

    struct LabelCase {
        const char* name;
        bool bold;
        const char* text; // checked when given
    };
    // A null text leaves the wording free: such a label must merely exist, hold some text and have
    // the given weight.
    const LabelCase labels[] = {
        {"label", true, "Orbicon " ORBICON_VERSION},
        {"label_2", true, nullptr},
        {"label_6", false, nullptr},
        {"m_details", false, nullptr},
        {"label_7", true, nullptr},
    };
    for (const LabelCase& c : labels) {
        SCOPED_TRACE(c.name);
        auto* label = box.findChild<QLabel*>(c.name);
        // Ends the whole test at the first label not found, as the pointer is dereferenced next.
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->text().isEmpty());
        if (c.text) {
            EXPECT_EQ(label->text(), c.text);
        }
        EXPECT_EQ(label->font().bold(), c.bold);
    }
    // The member and the child found by name are one widget, so tests may reach it either way.
    EXPECT_EQ(box.label, box.findChild<QLabel*>("label"));

    // No placeholder contacts.
    for (const char* name : {"label_3", "label_4", "label_5"})
        EXPECT_EQ(box.findChild<QLabel*>(name), nullptr) << name;
    // Goes through every label, whatever its name, so that a placeholder text under another object
    // name is caught too.
    for (QLabel* label : box.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains("invalid") || label->text().contains("Contact"))
            << label->text().toStdString();

    for (const char* name : {"vboxLayout", "hboxLayout1"})
        EXPECT_NE(box.findChild<QLayout*>(name), nullptr) << name;

    auto* ok = box.findChild<QPushButton*>("m_wdgPB_OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "Ok");

    // Qt takes the Inactive group when the window is not the active one. Equal Active and Inactive
    // colours keep the label dark red then; the grey is for the disabled state.
    const QPalette& palette = box.label_7->palette();
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::WindowText), QColor(170, 0, 0));
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::WindowText), QColor(170, 0, 0));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::WindowText), QColor(118, 116, 108));
    EXPECT_EQ(box.label_7->alignment(), Qt::AlignCenter);
}

// What a bug report needs, from the context the box is given and from Qt itself.
TEST(AboutBox, DetailsNameQtTheGLDriverAndTheBuild) {
    // Made-up strings let the test run without an OpenGL context and make the expected lines known
    // exactly.
    const GLDriverStrings gl{"Vendor X", "Renderer Y (LLVM 1.2)", "4.5 Mesa 9.9"};
    QAboutBox box(nullptr, {}, gl);
    const QString details = box.details();
    // The label shows just what details() returns, so the checks below on the string hold for the
    // display as well.
    EXPECT_EQ(box.m_details->text(), details);
    for (const QString& wanted :
         {QStringLiteral("Orbicon " ORBICON_VERSION),
          QStringLiteral("Qt %1 at run time").arg(qVersion()),
          QStringLiteral("built with " QT_VERSION_STR), QStringLiteral("OpenGL vendor: Vendor X"),
          QStringLiteral("OpenGL renderer: Renderer Y (LLVM 1.2)"),
          QStringLiteral("OpenGL version: 4.5 Mesa 9.9"), QStringLiteral("Compiler: "),
          QStringLiteral("Build type: "), QStringLiteral("System: ")})
        EXPECT_TRUE(details.contains(wanted)) << wanted.toStdString() << "\n"
                                              << details.toStdString();
    // The search for "Build type: " above would also pass with nothing after it; a line break
    // right behind the label is that empty case.
    EXPECT_FALSE(details.contains("Build type: \n")) << "the build type is named";
    // Without a context the box says so rather than showing blanks.
    EXPECT_TRUE(QAboutBox(nullptr, {}, GLDriverStrings{})
                    .details()
                    .contains("OpenGL renderer: (no OpenGL context)"));
}

// The expected text is read from details() itself, so the test holds whatever the details say.
TEST(AboutBox, CopyPutsTheDetailsOnTheClipboard) {
    QAboutBox box(nullptr, {}, GLDriverStrings{"V", "R", "1.0"});
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // Puts a known text there first: a button that did nothing would leave "before" and fail the
    // comparison, whatever the clipboard held earlier.
    QGuiApplication::clipboard()->setText("before");
    ASSERT_NE(box.m_wdgPB_Copy, nullptr);
    EXPECT_EQ(box.m_wdgPB_Copy->text(), "&Copy");
    QTest::mouseClick(box.m_wdgPB_Copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), box.details());
    EXPECT_TRUE(box.isVisible()) << "copying leaves the box open";
}

TEST(AboutBox, OkButtonAccepts) {
    QAboutBox box;
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // The spy has to be connected before the click, since mouseClick() delivers its events at once
    // and the signal is emitted before it returns.
    QSignalSpy accepted(&box, &QDialog::accepted);
    QTest::mouseClick(box.m_wdgPB_OK, Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1);
    // A dialog's result starts as Rejected, so this value shows that the click went through
    // accept(). The box is a local object and can still be asked after it has closed.
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_FALSE(box.isVisible());
}

// The checks run inside the dialog's event loop: inNextModal() starts its polling timer before it
// triggers the action, because trigger() blocks until the box closes. A check placed after the
// trigger would come too late to see the box open.
TEST(AboutBox, HelpAboutRunsAParentlessModalBox) {
    QPrismoWindow window;
    window.show(); // the viewer's context exists once it has been shown
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    apptest::inNextModal<QAboutBox>(
        [&] { window.action(13)->trigger(); }, // returns once the box is closed
        [&](QAboutBox* box) {
            EXPECT_EQ(box->parentWidget(), nullptr);
            // The strings of the viewer's own context, read when the box opened.
            window.viewer()->makeCurrent();
            // Driver strings can be read only while a context is current on this thread, hence
            // makeCurrent() before and doneCurrent() after.
            const GLDriverStrings gl = currentGLDriverStrings();
            window.viewer()->doneCurrent();
            // Guards the next check: with an empty renderer it would search for "OpenGL renderer:
            // " alone and pass on the label without its value.
            EXPECT_FALSE(gl.renderer.isEmpty());
            EXPECT_TRUE(box->details().contains("OpenGL renderer: " + gl.renderer))
                << box->details().toStdString();
            EXPECT_TRUE(box->isModal());
            // Ends the dialog's event loop by the button a user would press, which lets trigger()
            // return.
            QTest::mouseClick(box->m_wdgPB_OK, Qt::LeftButton);
        });
    // The box is destroyed when it closes.
    EXPECT_TRUE(QTest::qWaitFor([] { return qApp->findChildren<QAboutBox*>().isEmpty(); }, 0));
}

} // namespace
