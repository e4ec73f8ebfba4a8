#pragma once

#include <QSize>

class QLabel;
class QWidget;

// The caption over the nearest camera's inset ("camera N"), a child widget of
// the view above the inset's colour panel, flush with its left edge: small
// white text on a translucent veil, so the object behind it still shows.
class NearestCameraCaption {
public:
    // Whether the caption shows other than camera `camera` in a view of `size`.
    bool stale(int camera, QSize size) const;
    // Shows camera `camera`'s caption over `view`, or hides it when not `shown`.
    void update(QWidget* view, int camera, bool shown);

private:
    QLabel* m_label = nullptr; // child of the view
    // The camera and view size the caption was last laid out for.
    int m_camera = -1;
    QSize m_size;
};
