#pragma once

#include <QObject>
#include <QPoint>

class QAction;
class QMenu;
class QPrismoWidget;
class QStatusBar;

// View → Confidence (C) and the probe: while P is held, hovering over the view
// shows, for the pixel under the cursor, its triangle's three cameras, their
// weights, the hit's distance and which cameras were rejected (a tooltip and
// the status bar), read from the ray caster itself (QPrismoWidget::probePixel).
class ConfidenceView : public QObject {
    Q_OBJECT
public:
    static constexpr Qt::Key kProbeKey = Qt::Key_P;

    // The entry goes into `viewMenu` before `before` (at the end when null).
    ConfidenceView(QWidget* window, QPrismoWidget* viewer, QMenu* viewMenu, QAction* before,
                   QStatusBar* statusBar);

    QAction* action() const { return m_action; }
    bool probing() const { return m_probing; }
    // Probes the pixel at `pos` of the viewer and shows what it read; the text.
    QString probeAt(QPoint pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setProbing(bool on);

    QPrismoWidget* m_viewer;
    QStatusBar* m_statusBar;
    QAction* m_action = nullptr;
    bool m_probing = false;
    bool m_tracked = false; // the viewer's mouse tracking before probing
};
