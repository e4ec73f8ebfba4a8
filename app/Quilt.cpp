/*
 * Lays out equally large views as tiles of one picture, view 0 at the bottom left, then rightwards
 * and upwards. Start with blank, then add each view; every call must use the same tile size, as
 * add takes it from the picture given.
 */
#include "Quilt.h"

#include <QFileInfo>
#include <QPainter>
#include <QStringList>

std::optional<Quilt> Quilt::parse(const QString& text) {
    const QStringList parts = text.toLower().split(QLatin1Char('x'));
    // "8X6" gives 8 columns and 6 rows; "8x" fails because its empty second part is no number.
    if (parts.size() != 2) return std::nullopt;
    bool okColumns = false, okRows = false;
    const int columns = parts[0].toInt(&okColumns), rows = parts[1].toInt(&okRows);
    if (!okColumns || !okRows || columns < 1 || rows < 1 || columns > kMaxTiles || rows > kMaxTiles)
        return std::nullopt;
    return Quilt(columns, rows);
}

double Quilt::eyeDegrees(int view, double viewCone) const {
    // Avoids a division by zero below. Five views over a cone of 40 stand at -20, -10, 0, 10 and
    // 20.
    if (views() == 1) return 0.0;
    return -viewCone / 2 + viewCone * view / (views() - 1);
}

QPoint Quilt::tileCorner(int view, QSize tile) const {
    const int column = view % m_columns, row = view / m_columns;
    // Picture rows count from the top: in 8x6, view 9 has column 1 and row 1, so four tile heights
    // lie above it.
    return QPoint(column * tile.width(), (m_rows - 1 - row) * tile.height());
}

QSize Quilt::pictureSize(QSize tile) const {
    return QSize(m_columns * tile.width(), m_rows * tile.height());
}

QString Quilt::withSuffix(const QString& fileName, QSize tile) const {
    QString aspect = QString::number(double(tile.width()) / tile.height(), 'f', 2);
    // The dot stops the loop, so "10.00" becomes "10." and then "10".
    while (aspect.endsWith(QLatin1Char('0')))
        aspect.chop(1);
    if (aspect.endsWith(QLatin1Char('.'))) aspect.chop(1);
    const QString suffix = QStringLiteral("_qs%1x%2a").arg(m_columns).arg(m_rows) + aspect;
    const QFileInfo info(fileName);
    const QString extension = info.suffix();
    if (extension.isEmpty()) return fileName + suffix;
    return fileName.left(fileName.size() - extension.size() - 1) + suffix + QLatin1Char('.') +
           extension;
}

QImage Quilt::blank(QSize tile) const {
    QImage quilt(pictureSize(tile), QImage::Format_RGB32);
    quilt.fill(Qt::black);
    return quilt;
}

void Quilt::add(QImage* quilt, int view, const QImage& picture) const {
    QPainter painter(quilt);
    // Replaces the pixels instead of blending them with the black ground.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(tileCorner(view, picture.size()), picture);
}
