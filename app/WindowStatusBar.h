#pragma once

#include <QString>

class QLabel;
class QPrismoWidget;
class QStatusBar;

// The status bar's account of the view: file, cameras, image size, level drawn
// (and how the renderer draws it) and the last frame's drawing time.
class WindowStatusBar {
public:
    // The account goes into `statusBar` as a label of its own, cut short rather
    // than setting the window's least width.
    WindowStatusBar(QStatusBar* statusBar, const QPrismoWidget* viewer);

    QString text() const;
    // The level drawn and the last level, as the status bar and the benchmark show it.
    QString levelText() const;
    // How the renderer draws the level drawn ("one draw", or per-triangle lists and why).
    QString drawPathText() const;
    // Shows text(); a text that stays as it is costs no relayout.
    void refresh();

private:
    const QPrismoWidget* m_viewer;
    QLabel* m_label; // child of the status bar
};
