// The About dialog's form and how Help->About runs it.
#include "QPrismoWindow.h"

#include "ModalWidget.h"
#include "QAboutBox.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(AboutBox, FormObjectsTextsAndFonts) {
    QAboutBox box;
    EXPECT_EQ(box.objectName(), "QAboutBoxBase");
    EXPECT_EQ(box.windowTitle(), "About Orbicon");
    EXPECT_EQ(box.size(), QSize(385, 195));
    // Fixed: the window system offers neither resizing nor maximising.
    EXPECT_EQ(box.minimumSize(), box.size());
    EXPECT_EQ(box.maximumSize(), box.size());
    EXPECT_TRUE(box.windowFlags() & Qt::CustomizeWindowHint) << "the buttons are as given";
    EXPECT_FALSE(box.windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(box.windowFlags() & Qt::WindowCloseButtonHint);

    struct LabelCase {
        const char* name;
        bool bold;
        const char* text; // checked when given
    };
    const LabelCase labels[] = {
        {"label", true, "Orbicon " ORBICON_VERSION},
        {"label_2", true, nullptr},
        {"label_6", false, nullptr},
        {"label_3", false, "Contact: "},
        {"label_4", false, nullptr},
        {"label_5", false, nullptr},
        {"label_7", true, nullptr},
    };
    for (const LabelCase& c : labels) {
        SCOPED_TRACE(c.name);
        auto* label = box.findChild<QLabel*>(c.name);
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->text().isEmpty());
        if (c.text) {
            EXPECT_EQ(label->text(), c.text);
        }
        EXPECT_EQ(label->font().bold(), c.bold);
    }
    EXPECT_EQ(box.label, box.findChild<QLabel*>("label"));

    for (const char* name : {"vboxLayout", "hboxLayout", "vboxLayout1", "hboxLayout1"})
        EXPECT_NE(box.findChild<QLayout*>(name), nullptr) << name;

    auto* ok = box.findChild<QPushButton*>("m_wdgPB_OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "Ok");

    const QPalette& palette = box.label_7->palette();
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::WindowText), QColor(170, 0, 0));
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::WindowText), QColor(170, 0, 0));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::WindowText), QColor(118, 116, 108));
    EXPECT_EQ(box.label_7->alignment(), Qt::AlignCenter);
}

TEST(AboutBox, OkButtonAccepts) {
    QAboutBox box;
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QSignalSpy accepted(&box, &QDialog::accepted);
    QTest::mouseClick(box.m_wdgPB_OK, Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_FALSE(box.isVisible());
}

TEST(AboutBox, HelpAboutRunsAParentlessModalBox) {
    QPrismoWindow window;
    apptest::inNextModal<QAboutBox>(
        [&] { window.action(13)->trigger(); }, // returns once the box is closed
        [](QAboutBox* box) {
            EXPECT_EQ(box->parentWidget(), nullptr);
            EXPECT_TRUE(box->isModal());
            QTest::mouseClick(box->m_wdgPB_OK, Qt::LeftButton);
        });
    // The box is destroyed when it closes.
    EXPECT_TRUE(QTest::qWaitFor([] { return qApp->findChildren<QAboutBox*>().isEmpty(); }, 0));
}

} // namespace
