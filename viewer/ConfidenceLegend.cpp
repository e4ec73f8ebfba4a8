/*
 * Paints a translucent box with a colour ramp and two captions. The static paint() serves both
 * saved pictures and the on-screen widget, so the two look alike, and placeIn() gives both their
 * rectangle. The widget starts hidden and place() only moves it, so its owner has to show it and
 * call place() again when the view is resized.
 */
#include "ConfidenceLegend.h"

#include "ConfidenceRamp.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kMargin = 8, kHeight = 34, kMaxWidth = 240, kBarHeight = 10, kPad = 4;

QColor colorOf(double doubt) {
    const ConfidenceRamp::Rgb c = ConfidenceRamp::colorOf(doubt);
    return QColor::fromRgbF(c[0], c[1], c[2]);
}
} // namespace

ConfidenceLegend::ConfidenceLegend(QWidget* viewer) : QWidget(viewer) {
    setObjectName(QStringLiteral("confidenceLegend"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

QRect ConfidenceLegend::placeIn(const QSize& viewSize) {
    // A view 200 wide gives 184, one 300 wide gives the full 240, and one narrower than both
    // margins gives 0.
    const int width = std::clamp(viewSize.width() - 2 * kMargin, 0, kMaxWidth);
    return QRect(kMargin, viewSize.height() - kMargin - kHeight, width, kHeight);
}

void ConfidenceLegend::paint(QPainter& painter, const QRect& area) {
    painter.save();
    painter.fillRect(area, QColor(0, 0, 0, 170));
    const QRect bar(area.left() + kPad, area.top() + kPad, area.width() - 2 * kPad, kBarHeight);
    QLinearGradient ramp(bar.topLeft(), bar.topRight());
    // The ramp is sampled at five points, and the gradient interpolates linearly between them.
    for (double stop : {0.0, 0.25, 0.5, 0.75, 1.0})
        ramp.setColorAt(stop, colorOf(stop));
    painter.fillRect(bar, ramp);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // QRect::bottom() is the last row inside the rectangle. With the area's top at 0, the bar
    // covers rows 4 to 13, and the text starts at row 15 with 18 rows.
    const QRect text(bar.left(), bar.bottom() + 2, bar.width(), area.bottom() - bar.bottom() - 2);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("0 trusted"));
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("cameras disagree 1"));
    painter.restore();
}

void ConfidenceLegend::drawOnto(QImage& picture) {
    if (picture.isNull()) return;
    // Other formats, among them indexed ones that QPainter cannot draw on, are converted first.
    // This replaces the caller's image and drops its alpha channel.
    if (picture.format() != QImage::Format_ARGB32_Premultiplied &&
        picture.format() != QImage::Format_RGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&picture);
    paint(painter, placeIn(picture.size()));
}

void ConfidenceLegend::place() {
    if (parentWidget()) setGeometry(placeIn(parentWidget()->size()));
}

void ConfidenceLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect());
}
