#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

// The views of a light field display in one picture: columns x rows tiles,
// view 0 in the bottom-left tile, views going left to right, rows going up.
// The eyes sit on a horizontal arc of `viewCone` degrees, view 0 leftmost.
class Quilt {
public:
    static constexpr int kMaxTiles = 64;   // per side
    static constexpr int kMaxSide = 16384; // pixels per side of the whole picture
    static constexpr double kDefaultViewCone = 40.0;

    // "COLSxROWS"; none when `text` is not that, each from 1 to kMaxTiles.
    static std::optional<Quilt> parse(const QString& text);
    Quilt(int columns, int rows) : m_columns(columns), m_rows(rows) {}

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int views() const { return m_columns * m_rows; }

    // Where view `i`'s eye sits, degrees about the vertical, negative to the
    // left: -cone/2 + cone i / (views - 1), 0 for a single view.
    double eyeDegrees(int view, double viewCone) const;
    // The top-left corner of view `i`'s tile in a picture of tiles of `tile`.
    QPoint tileCorner(int view, QSize tile) const;
    QSize pictureSize(QSize tile) const;
    // The name with "_qs{COLS}x{ROWS}a{ASPECT}" put before the suffix, ASPECT
    // the tile's width / height to two decimals without trailing zeros.
    QString withSuffix(const QString& fileName, QSize tile) const;

    // A picture of pictureSize(tile); add() draws view `i` into its tile.
    QImage blank(QSize tile) const;
    void add(QImage* quilt, int view, const QImage& picture) const;

private:
    int m_columns, m_rows;
};
