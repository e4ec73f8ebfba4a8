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

float PixelSamples::coveredDepth(float* depths, size_t count) {
    if (count == 0) return 1.0f;
    if (count == 4) {
        // The default 2 × 2 samples: a sorting network, the order std::sort gives.
        auto order = [&](int a, int b) {
            const float lo = std::min(depths[a], depths[b]), hi = std::max(depths[a], depths[b]);
            depths[a] = lo;
            depths[b] = hi;
        };
        order(0, 1);
        order(2, 3);
        order(0, 2);
        order(1, 3);
        order(1, 2);
    } else {
        std::sort(depths, depths + count);
    }
    size_t bestStart = 0, bestSize = 0;
    for (size_t start = 0; start < count;) {
        size_t end = start + 1;
        while (end < count && depths[end] - depths[end - 1] <= kSurfaceGap &&
               (depths[end] < 1.0f) == (depths[start] < 1.0f))
            ++end;
        // Strictly larger: on a tie the nearer surface, found first, stays.
        if (end - start > bestSize) {
            bestStart = start;
            bestSize = end - start;
        }
        start = end;
    }
    if (depths[bestStart] >= 1.0f) return 1.0f;
    double sum = 0.0;
    for (size_t i = bestStart; i < bestStart + bestSize; ++i)
        sum += depths[i];
    return float(sum / double(bestSize));
}
