// The loading progress dialog holds its title and label whole.
#include "LoadingDialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each case gives a fresh progress dialog to LoadingDialog::fit, checks the title and label text
// it sets, then shows the dialog and measures both. The expected text is "Loading <name>
// (<size>)…", where 167772160 bytes make 160.0 MiB and 5 << 20 bytes make 5.0 MiB. Widths are read
// only after the window is exposed, because the label gets its final width from the layout when
// the dialog is shown.
TEST(LoadingDialog, TheLabelAndTitleFitAndOnlyALongNameIsShortenedInItsMiddle) {
    const struct {
        const char* name;
        int64_t bytes;
        const char* size;
        bool shortened;
    } cases[] = {
        {"demo.lfs", 167772160, "(160.0 MiB)", false},
        {"a.lfs", 0, "(0.0 MiB)", false},
        {"the-very-long-name-of-a-light-field-captured-in-the-garden-on-a-sunny-day-"
         "at-noon-with-every-camera.lfs",
         5 << 20, "(5.0 MiB)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProgressDialog dialog(QString(), QStringLiteral("Cancel"), 0, 1000);
        LoadingDialog::fit(dialog, QStringLiteral("Open Light Field"), c.name, c.bytes);
        const QString text = dialog.findChild<QLabel*>()->text();
        EXPECT_EQ(dialog.windowTitle(), "Open Light Field");
        EXPECT_TRUE(text.startsWith("Loading ")) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral(" %1…").arg(c.size))) << text.toStdString();
        const QString name = QString::fromUtf8(c.name);
        // A cut name brings one "…" of its own and the closing one is the second, hence the count
        // of 2.
        if (c.shortened) {
            // The start and end of the name stay, the middle gives way.
            EXPECT_TRUE(text.contains(name.left(8))) << text.toStdString();
            EXPECT_TRUE(text.contains(name.right(8) + " (")) << text.toStdString();
            EXPECT_EQ(text.count(QStringLiteral("…")), 2) << text.toStdString();
        } else {
            EXPECT_TRUE(text.contains(name + " (")) << text.toStdString();
        }
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* label = dialog.findChild<QLabel*>();
        const QFontMetrics metrics(label->font());
        // Compares with the width of the text already fitted, so a shortened name must also be
        // fully visible.
        EXPECT_GE(label->width(), metrics.horizontalAdvance(text)) << "the label is whole";
        EXPECT_GE(dialog.width(), dialog.minimumWidth());
        EXPECT_GE(dialog.minimumWidth(), metrics.horizontalAdvance("Open Light Field") + 100)
            << "room for the title beside the title bar's buttons";
        EXPECT_LE(dialog.minimumWidth(), 80 * metrics.averageCharWidth()) << "not a wide box";
    }
}

} // namespace
