/*
 * Places the blend sliders and answers which slider and weight a mouse position means. Drawing
 * uses rows counted from the bottom and the mouse uses rows counted from the top, so the same
 * constants appear in both forms, and a change to one has to be matched in the other.
 */
#include "BlendSliderLayout.h"

#include <algorithm>
#include <cstddef>

namespace {
constexpr int kFirstTop = 10; // pixels from the widget's top to the first slider
constexpr int kHeight = 8;
constexpr int kSpacing = 12;
} // namespace

BlendSliderLayout::BlendSliderLayout(int width, int height, int count, int left, int rightMargin)
    : m_height(height), m_count(count), m_left(left), m_right(width - rightMargin) {}

double BlendSliderLayout::top(int i) const {
    return m_height - kFirstTop - kSpacing * i;
}

double BlendSliderLayout::bottom(int i) const {
    return top(i) - kHeight;
}

double BlendSliderLayout::split(double weight) const {
    return m_right * (1 - weight) + m_left * weight;
}

double BlendSliderLayout::weightAt(int x) const {
    // Inverse of split: with left 30 and right 190, weight 0.25 splits at x = 150, and x = 150
    // gives 40 / 160 = 0.25 back.
    return std::clamp((m_right - x) / (m_right - m_left), 0.0, 1.0);
}

int BlendSliderLayout::sliderAtRow(int y) const {
    // Both bounds are strict, so slider 0 takes rows 11 to 17.
    for (int i = 0; i < m_count; ++i)
        if (kFirstTop + kSpacing * i < y && y < kFirstTop + kHeight + kSpacing * i) return i;
    return -1;
}

bool BlendSliderLayout::belowSliders(int y) const {
    return m_count == 0 || y > kFirstTop + kHeight + kSpacing * (m_count - 1);
}

BlendSliderLayout::Pixel BlendSliderLayout::pixelAt(int x, int y,
                                                    const std::array<double, 4>& weights) const {
    // A pixel belongs to a quad when its centre lies inside it.
    const double centreX = x + 0.5, centreY = m_height - y - 0.5;
    if (centreX < m_left || centreX >= m_right) return {-1, Part::None};
    for (int i = 0; i < m_count; ++i) {
        // Half-open, so a centre exactly on an edge counts for the bottom but not for the top.
        if (centreY < bottom(i) || centreY >= top(i)) continue;
        return {i, centreX < split(weights[size_t(i)]) ? Part::Grey : Part::Red};
    }
    return {-1, Part::None};
}
