/*
 * Places perSide × perSide samples at the centres of equal cells of a pixel, row by row: 2 per
 * side gives 0.25 and 0.75 along each axis.
 */
#include "PixelSamples.h"

#include "QException.h"

#include <QString>

#include <algorithm>

PixelSamples::PixelSamples(int perSide) : m_perSide(perSide) {
    if (perSide < 1 || perSide > kMaxPerSide)
        throw QException(QStringLiteral("samples must be 1 to %1 per pixel side, not %2")
                             .arg(kMaxPerSide)
                             .arg(perSide));
    m_offsets.reserve(size_t(perSide) * perSide);
    for (int sy = 0; sy < perSide; ++sy)
        for (int sx = 0; sx < perSide; ++sx)
            m_offsets.push_back({(sx + 0.5) / perSide, (sy + 0.5) / perSide});
}
