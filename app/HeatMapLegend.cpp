/*
 * Draws a small colour scale in the viewer's bottom left corner; showOverViewer() takes its place
 * from the viewer's current size, so a resized viewer needs that call again.
 */
#include "HeatMapLegend.h"

#include "ImageCompare.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kMargin = 8, kHeight = 36, kMaxWidth = 240, kBarHeight = 10, kPad = 4;
} // namespace

HeatMapLegend::HeatMapLegend(QWidget* viewer) : QWidget(viewer) {
    setObjectName(QStringLiteral("heatMapLegend"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

QRect HeatMapLegend::placeIn(const QSize& viewSize) {
    // A view 200 wide gives 184 and one 300 wide the cap of 240; below 16 the width stays 0
    // instead of turning negative.
    const int width = std::clamp(viewSize.width() - 2 * kMargin, 0, kMaxWidth);
    return QRect(kMargin, viewSize.height() - kMargin - kHeight, width, kHeight);
}

int HeatMapLegend::fullScaleDifference() {
    // Rounds up: a gain of 4, say, gives 258 / 4 = 64, the first difference that times the gain
    // reaches 255.
    return (255 + ImageCompare::kDifferenceGain - 1) / ImageCompare::kDifferenceGain;
}

void HeatMapLegend::showOverViewer() {
    if (parentWidget()) setGeometry(placeIn(parentWidget()->size()));
    show();
    raise();
}

void HeatMapLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 170));
    const QRect bar(kPad, kPad, width() - 2 * kPad, kBarHeight);
    // The ramp itself, a column per level, as the heat map colours its pixels.
    QImage ramp(256, 1, QImage::Format_RGB32);
    for (int level = 0; level < 256; ++level)
        ramp.setPixel(level, 0, ImageCompare::heatColour(level));
    painter.drawImage(bar, ramp);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // QRect::bottom() is the bar's last row, 13, so the text gets rows 15 to 35.
    const QRect text(bar.left(), bar.bottom() + 2, bar.width(), height() - bar.bottom() - 2);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("0 equal"));
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("≥ %1 of 255 apart").arg(fullScaleDifference()));
}
