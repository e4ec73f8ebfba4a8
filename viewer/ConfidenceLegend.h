#pragma once

#include <QWidget>

class QImage;
class QPainter;

// The confidence view's legend: the colour ramp of the doubt from "trusted"
// (0) to "cameras disagree" (1), in the bottom left corner. Drawn into saved
// pictures (drawOnto) and, in the window, by a widget over the view.
class ConfidenceLegend : public QWidget {
public:
    explicit ConfidenceLegend(QWidget* viewer);

    // Its place in a view of `viewSize`: the bottom left corner, at most 240
    // pixels wide.
    static QRect placeIn(const QSize& viewSize);
    static void paint(QPainter& painter, const QRect& area);
    static void drawOnto(QImage& picture);

    // Follows the viewer's size.
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;
};
