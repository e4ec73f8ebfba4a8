/*
 * Recentres a dialog from an event filter installed on both the dialog and its window. The object
 * is a child of the dialog and goes with it, and Qt then drops the filters.
 */
#include "CentredOnWindow.h"

#include <QEvent>
#include <QWidget>

CentredOnWindow::CentredOnWindow(QWidget* dialog, QWidget* window)
    : QObject(dialog), m_dialog(dialog), m_window(window) {
    dialog->installEventFilter(this);
    window->installEventFilter(this);
}

bool CentredOnWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool dialogChanged =
        watched == m_dialog && (type == QEvent::Show || type == QEvent::Resize);
    const bool windowMoved =
        watched == m_window && (type == QEvent::Move || type == QEvent::Resize);
    if (dialogChanged || windowMoved) centre();
    return false;
}

void CentredOnWindow::centre() {
    if (!m_dialog->isVisible()) return;
    // Moves by the distance between the two frame centres, so title bars and borders count.
    m_dialog->move(m_window->frameGeometry().center() - m_dialog->frameGeometry().center() +
                   m_dialog->pos());
}
