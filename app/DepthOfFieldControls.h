#pragma once

#include <QObject>
#include <QString>

class QAction;
class QDoubleSpinBox;
class QMenu;
class QPrismoWidget;
class QStatusBar;

// The window's depth of field controls: the checkable View entry "Depth of
// Field", and while it is on two spin boxes in the status bar for the lens
// radius and the focus distance. They follow the viewer's settings, which
// Shift-clicks and the command line change too.
class DepthOfFieldControls : public QObject {
    Q_OBJECT
public:
    DepthOfFieldControls(QMenu* view, QStatusBar* statusBar, QPrismoWidget* viewer);

    QAction* action() const { return m_action; }
    QDoubleSpinBox* apertureBox() const { return m_aperture; }
    QDoubleSpinBox* focusBox() const { return m_focus; }
    // The status bar's part: the focus distance, with the samples while they
    // accumulate; empty while the depth of field is off.
    QString statusText() const;
    // Shows the viewer's settings.
    void follow();

private:
    void changed();

    QPrismoWidget* m_viewer;
    QAction* m_action;
    QDoubleSpinBox* m_aperture;
    QDoubleSpinBox* m_focus;
};
