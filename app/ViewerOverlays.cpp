/*
 * Lays two rich-text labels over a viewer widget, a hint and a table of keys, and decides which of
 * them is visible. The setters record why there is nothing to see and end in updateHint(), which
 * weighs those reasons against the overview's visibility, so that the hint gives way to the table.
 * The table is built anew from a fixed list and the menus' current shortcuts whenever it is shown.
 * Positions are worked out in place(), which runs when the viewer is resized and when a label gets
 * new text.
 */
#include "ViewerOverlays.h"

#include "ZymGLFrame.h"

#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

namespace {

// The label starts hidden, as its text and visibility are settled later by the caller. Mouse
// events pass through it, so a drag that begins over a label still reaches the viewer.
QLabel* overlayLabel(QWidget* viewer, const QString& name) {
    auto* label = new QLabel(viewer);
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("QLabel { background: rgba(20, 20, 20, 200); color: "
                                        "#e8e8e8; border-radius: 6px; padding: 10px 14px; }"));
    label->hide();
    return label;
}

// A menu item's text as the user reads it: without mnemonic marks.
QString plainText(QString text) {
    // A doubled ampersand stands for a literal one, so it is parked as \x01 while the single marks
    // are removed: "&Cut && Paste" becomes "Cut \x01 Paste" and then "Cut & Paste".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// Goes depth first, so a submenu's rows stand where the submenu itself stands in its parent.
void collectShortcuts(const QMenu* menu, QList<ViewerOverlays::Binding>* out) {
    for (const QAction* action : menu->actions()) {
        if (action->menu()) {
            collectShortcuts(action->menu(), out);
            continue;
        }
        QStringList keys;
        for (const QKeySequence& key : action->shortcuts())
            keys << key.toString(QKeySequence::NativeText);
        // Separators and items without keys are left out; several keys of one action share a row,
        // as in "H, F1".
        if (!keys.isEmpty())
            out->append({keys.join(QStringLiteral(", ")), plainText(action->text())});
    }
}

} // namespace

ViewerOverlays::ViewerOverlays(QWidget* viewer) : QObject(viewer) {
    m_hint = overlayLabel(viewer, QStringLiteral("emptyViewHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    // Kept as a member so that setNothingToDraw() can put it back once its reason is cleared.
    m_startHint =
        QStringLiteral(
            "<p><b>No light field open</b></p>"
            "<p>Open a light field or scene with File &rarr; Open Light Field&hellip; (%1),<br>"
            "or drop an <tt>.lfs</tt> or <tt>.xml</tt> file here.</p>"
            "<p>To make a light field to look at:<br><tt>lfkit make --demo -o demo.lfs</tt></p>"
            "<p>H or F1 lists the keys and mouse actions.</p>")
            .arg(QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText));
    m_hint->setText(m_startHint);
    m_keyOverview = overlayLabel(viewer, QStringLiteral("keyOverview"));

    // Placed by hand rather than by a layout, which would make the labels' size
    // the viewer's minimum.
    viewer->installEventFilter(this);
    // m_nothingShown starts as true, so the hint is wanted from the beginning.
    updateHint();
}

// Only observes: the base class returns false, so the viewer still handles the event. The viewer
// already has its new size when a resize event arrives, so place() can read it.
bool ViewerOverlays::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) place();
    return QObject::eventFilter(watched, event);
}

void ViewerOverlays::place() {
    const QWidget* viewer = m_hint->parentWidget();
    for (QLabel* label : {m_hint, m_keyOverview}) {
        // A label larger than the viewer is cut to the viewer's size. For a viewer of 800x600 and
        // a label of 300x200 the centres are (399, 299) and (149, 99), which puts the label's
        // corner at (250, 200).
        const QSize size = label->sizeHint().boundedTo(viewer->size());
        label->setGeometry(
            QRect(QPoint(), size)
                .translated(viewer->rect().center() - QRect(QPoint(), size).center()));
    }
}

QList<ViewerOverlays::Binding> ViewerOverlays::viewBindings() {
    const QString turn = QStringLiteral("turn by %1°").arg(ZymGLFrame::kKeyTurnDegrees);
    return {
        {QStringLiteral("Left drag"), QStringLiteral("turn the object")},
        {QStringLiteral("Right drag, wheel"), QStringLiteral("zoom")},
        {QStringLiteral("Middle drag"), QStringLiteral("move the object")},
        {QStringLiteral("Drag on a slider"),
         QStringLiteral("set a layer's weight: full at the left end, 0 at the right")},
        {QStringLiteral("Shift+click"), QStringLiteral("focus there (Depth of Field)")},
        {QStringLiteral("Left, Right"), turn + QStringLiteral(" about the vertical")},
        {QStringLiteral("Up, Down"), turn + QStringLiteral(" about the horizontal")},
        {QStringLiteral("+, -"), QStringLiteral("zoom in, out")},
        {QStringLiteral("R, Home"), QStringLiteral("reset the view")},
        {QStringLiteral("F"), QStringLiteral("frame rate in the status bar")},
        {QStringLiteral("Ctrl+1 … Ctrl+9"), QStringLiteral("store the pose for this file")},
        {QStringLiteral("1 … 9"), QStringLiteral("recall a stored pose")},
        {QStringLiteral("Esc"), QStringLiteral("hide this overview, leave full screen")},
    };
}

QList<ViewerOverlays::Binding> ViewerOverlays::menuBindings(const QMenuBar* menus) {
    QList<Binding> bindings;
    for (const QAction* action : menus->actions())
        if (action->menu()) collectShortcuts(action->menu(), &bindings);
    return bindings;
}

void ViewerOverlays::setNothingShown(bool nothingShown) {
    m_nothingShown = nothingShown;
    updateHint();
}

void ViewerOverlays::setNothingToDraw(const QString& why) {
    // Reporting the same reason again costs no new layout.
    if (why == m_nothingToDraw) return;
    m_nothingToDraw = why;
    m_hint->setText(
        why.isEmpty()
            ? m_startHint
            : QStringLiteral("<p><b>Nothing to draw</b></p><p>%1</p>").arg(why.toHtmlEscaped()));
    // The new text has another size hint, so the label must be placed again even though the viewer
    // has not been resized.
    place();
    updateHint();
}

// `menus` is read only when `shown` is true, and must not be null then.
void ViewerOverlays::showKeyOverview(bool shown, const QMenuBar* menus) {
    if (shown) {
        QString rows;
        // Key names and item texts are plain text and are escaped for the rich-text table. Both go
        // into one arg() call, so a "%2" within the first is not taken for a placeholder.
        for (const Binding& b : viewBindings() + menuBindings(menus))
            rows += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                        .arg(b.first.toHtmlEscaped(), b.second.toHtmlEscaped());
        m_keyOverview->setText(
            QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">%1</table>").arg(rows));
        place();
    }
    m_keyOverview->setVisible(shown);
    updateHint();
}

bool ViewerOverlays::keyOverviewShown() const {
    // Asks for the label's own flag and not for isVisible(), which would be false whenever the
    // window itself is not on screen.
    return !m_keyOverview->isHidden();
}

void ViewerOverlays::updateHint() {
    m_hint->setVisible((m_nothingShown || !m_nothingToDraw.isEmpty()) && m_keyOverview->isHidden());
}
