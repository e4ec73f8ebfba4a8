/*
 * Keeps the confidence colouring in step with a checkable menu entry and runs the probe that reads
 * out single pixels. One event filter sits on both the window and the viewer: the key events
 * switch probing on and off, and mouse moves over the viewer in between are passed to probeAt().
 * Probing borrows the viewer's mouse tracking, so setProbing() has to be the only way in and out
 * of it.
 */
#include "ConfidenceView.h"

#include "QPrismoWidget.h"

#include <QAction>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolTip>

ConfidenceView::ConfidenceView(QWidget* window, QPrismoWidget* viewer, QMenu* viewMenu,
                               QAction* before, QStatusBar* statusBar)
    : QObject(window), m_viewer(viewer), m_statusBar(statusBar) {
    m_action = new QAction(QStringLiteral("Conf&idence"), window);
    m_action->setCheckable(true);
    m_action->setShortcut(QKeySequence(Qt::Key_C));
    // Set before the signal is connected, so taking over the current state does not write it back
    // to the viewer.
    m_action->setChecked(viewer->state().confidence);
    connect(m_action, &QAction::toggled, this, [this](bool on) {
        m_viewer->changeState([on](ViewerState& s) { s.confidence = on; });
    });
    if (viewMenu) viewMenu->insertAction(before, m_action);
    viewer->installEventFilter(this);
    window->installEventFilter(this);
}

QString ConfidenceView::probeAt(QPoint pos) {
    const std::optional<PixelProbe> probe = m_viewer->probePixel(pos);
    const QString text =
        probe ? probe->text() : QStringLiteral("no ray is cast through this pixel");
    if (m_statusBar) m_statusBar->showMessage(QStringLiteral("Probe: ") + text);
    // The parts of the probe's text are divided by " · "; the tooltip gives each a line of its
    // own, the status bar keeps them on one.
    QToolTip::showText(m_viewer->mapToGlobal(pos), text.split(QStringLiteral(" · ")).join('\n'),
                       m_viewer);
    return text;
}

void ConfidenceView::setProbing(bool on) {
    if (on == m_probing) return;
    m_probing = on;
    if (on) {
        // Without tracking, Qt sends mouse moves only while a button is down. The old setting is
        // remembered because the viewer may need it either way once probing ends.
        m_tracked = m_viewer->hasMouseTracking();
        m_viewer->setMouseTracking(true);
        // A cursor already resting over the view sends no move, so its pixel is probed at once.
        const QPoint pos = m_viewer->mapFromGlobal(QCursor::pos());
        if (m_viewer->rect().contains(pos)) probeAt(pos);
    } else {
        m_viewer->setMouseTracking(m_tracked);
        QToolTip::hideText();
    }
}

bool ConfidenceView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == kProbeKey && key->modifiers() == Qt::NoModifier) {
            // A held key repeats as press and release events, which would switch the probe off and
            // on again. They are ignored but still consumed.
            if (!key->isAutoRepeat()) setProbing(type == QEvent::KeyPress);
            return true;
        }
    } else if (type == QEvent::FocusOut || type == QEvent::WindowDeactivate) {
        setProbing(false); // the release goes elsewhere
    } else if (watched == m_viewer && m_probing && type == QEvent::MouseMove) {
        probeAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    }
    return QObject::eventFilter(watched, event);
}
