#pragma once

#include <QWidget>

class QPainter;

// The difference heat map's colour legend, a widget over the view in its
// bottom left corner: the ramp of ImageCompare::heatColour from equal pixels to
// a largest channel difference of 255 / kDifferenceGain or more, in 0 … 255
// levels. Only the window shows it: saved heat maps stay the exact picture.
class HeatMapLegend : public QWidget {
public:
    explicit HeatMapLegend(QWidget* viewer);

    // Its place in a view of `viewSize`: the bottom left corner, at most 240 wide.
    static QRect placeIn(const QSize& viewSize);
    // The difference (of 255) at the legend's right end.
    static int fullScaleDifference();

    // Shows it at its place over the viewer, above the picture.
    void showOverViewer();

protected:
    void paintEvent(QPaintEvent* event) override;
};
