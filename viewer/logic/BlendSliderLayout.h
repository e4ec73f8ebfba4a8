#pragma once

#include <array>

// Where the blend sliders of a layered scene lie in a widget of a given size: one
// slider per layer, 8 pixels high and 12 apart from the top, running from `left`
// to `rightMargin` before the right edge. A slider shows its weight w as a grey
// part from the left up to the split point and a red part from there to the right.
class BlendSliderLayout {
public:
    BlendSliderLayout(int width, int height, int count, int left = 30, int rightMargin = 10);

    int count() const { return m_count; }
    double left() const { return m_left; }
    double right() const { return m_right; }
    // Slider i's top and bottom edges in GL window coordinates (origin at the bottom left).
    double top(int i) const;
    double bottom(int i) const;
    // The x where a slider of weight w turns from grey to red: w = 1 is all red.
    double split(double weight) const;

    // Mouse handling, in widget coordinates (origin at the top left).
    // The weight set by the mouse at x: 1 at the left end, 0 at the right, clamped.
    double weightAt(int x) const;
    // The slider whose band, the open row interval 10 + 12·i < y < 18 + 12·i,
    // holds y; -1 when none does. The x position does not matter.
    int sliderAtRow(int y) const;
    // Whether y lies below the last band; always with no sliders.
    bool belowSliders(int y) const;

    // What the drawn sliders show at the pixel of column x and row y from the top.
    enum class Part { None, Grey, Red };
    struct Pixel {
        int slider; // -1 with Part::None
        Part part;
    };
    Pixel pixelAt(int x, int y, const std::array<double, 4>& weights) const;

private:
    int m_height;
    int m_count;
    double m_left;
    double m_right;
};
