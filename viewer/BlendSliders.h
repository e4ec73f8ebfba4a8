#pragma once

#include "BlendSliderLayout.h"
#include "ViewerState.h"

#include <QPoint>
#include <QSize>

#include <array>

class QLabel;
class QWidget;

// A layered scene's blend sliders over the view: the bars drawn with GL, and
// each bar's label (the layer's name and weight) as a child widget.
class BlendSliders {
public:
    // Draws the bars of `layers` into the current framebuffer of a view of
    // `size` logical pixels, the selected one highlighted.
    static void draw(const LayerState& layers, const BlendSliderLayout& layout, QSize size);

    // Whether the labels show something other than `state` asks for in a view of `size`.
    bool labelsStale(const ViewerState& state, QSize size) const;
    // Lays out and shows the labels `state` asks for over `view`, hides the others.
    void updateLabels(QWidget* view, const ViewerState& state, const BlendSliderLayout& layout);

    // While a slider is dragged: its weight beside the cursor at `cursor` (widget
    // pixels), just below bar `slider` so the bar stays in sight.
    void showDragWeight(QWidget* view, const BlendSliderLayout& layout, int slider, QPoint cursor,
                        double weight);
    void hideDragWeight();

private:
    // What the labels show: a paint that would show the same leaves them alone.
    struct Shown {
        int count = 0; // labelled sliders
        std::array<double, 4> weights{};
        QSize size;
        bool operator!=(const Shown& o) const {
            return count != o.count || weights != o.weights || size != o.size;
        }
    };
    static Shown wanted(const ViewerState& state, QSize size);

    std::array<QLabel*, 4> m_labels{}; // children of the view
    QLabel* m_dragWeight = nullptr;    // child of the view, shown while dragging
    Shown m_shown;
};
