#pragma once

#include <QString>

class QLabel;
class QPrismoWidget;
class QStatusBar;

// The status bar's account of the view: file, cameras, image size, level drawn
// (and how the renderer draws it), the image set of an animation, and, in the
// permanent area at the right, the last frame's drawing time and rate. Where
// the account does not fit, the file name is shortened in the middle first.
class WindowStatusBar {
public:
    // The account goes into `statusBar` as a label of its own, cut short rather
    // than setting the window's least width.
    WindowStatusBar(QStatusBar* statusBar, const QPrismoWidget* viewer);

    QString text() const;       // the whole account in one line
    QString shownText() const;  // as the status bar shows it, the file name elided to fit
    QString timingText() const; // the permanent area's
    // The level drawn and the last level, as the status bar and the benchmark show it.
    QString levelText() const;
    // How the renderer draws the level drawn ("one draw", or per-triangle lists and why).
    QString drawPathText() const;
    // Shows text(); a text that stays as it is costs no relayout.
    void refresh();

private:
    QString sceneText(bool elideFileName) const;

    const QPrismoWidget* m_viewer;
    QLabel* m_label; // children of the status bar
    QLabel* m_timing;
};
