/*
 * Shows the blend sliders in two ways: draw() paints the bars with fixed-function OpenGL, while
 * the captions and the drag weight are QLabel children of the view. Both take their positions from
 * one BlendSliderLayout, whose y runs upwards from the bottom edge, so the widget code subtracts
 * it from the view's height. updateLabels() records in m_shown what it laid out, and labelsStale()
 * compares that with what the state now asks for. Labels are created on first use and afterwards
 * hidden, not deleted.
 */
#include "BlendSliders.h"

#include <GL/glew.h>

#include <QFont>
#include <QLabel>
#include <QWidget>

#include <algorithm>

void BlendSliders::draw(const LayerState& layers, const BlendSliderLayout& layout, QSize size) {
    const int n = layers.count();
    // Fewer than two layers leave nothing to blend; updateLabels() applies the same limit.
    if (n < 2) return;
    const double w = size.width(), h = size.height();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one logical pixel with the origin at the bottom left, so layout coordinates can
    // be used directly. The projection is replaced without being saved, and the model-view matrix
    // is used as it is found.
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    const double left = layout.left(), right = layout.right();
    glBegin(GL_QUADS);
    for (int i = 0; i < n; ++i) {
        const double top = layout.top(i), bottom = layout.bottom(i);
        // The x position where the grey part, from the left end, meets the reddish part that runs
        // to the right end.
        const double xs = layout.split(layers.weights[size_t(i)]);
        glColor3f(0.5f, 0.5f, 0.5f);
        glVertex2d(left, top);
        glVertex2d(xs, top);
        glVertex2d(xs, bottom);
        glVertex2d(left, bottom);
        // Used for both green and blue, so the selected bar is a paler red than the others.
        const float m = i == layers.selectedSlider ? 0.8f : 0.5f;
        glColor3f(1.0f, m, m);
        glVertex2d(xs, top);
        glVertex2d(right, top);
        glVertex2d(right, bottom);
        glVertex2d(xs, bottom);
    }
    glEnd();
}

BlendSliders::Shown BlendSliders::wanted(const ViewerState& state, QSize size) {
    // A count of 0 stands for no labels. Weights and size are filled in even then, so a change in
    // them still counts as stale.
    return {state.scene == SceneKind::Layered && state.overlays.shown ? state.layers.count() : 0,
            state.layers.weights, size};
}

bool BlendSliders::labelsStale(const ViewerState& state, QSize size) const {
    return wanted(state, size) != m_shown;
}

void BlendSliders::updateLabels(QWidget* view, const ViewerState& state,
                                const BlendSliderLayout& layout) {
    // The labels are child widgets over the view, not GL drawing: they stay out
    // of every grabbed picture and leave the sliders' pixels as drawn.
    m_shown = wanted(state, view->size());
    const int n = m_shown.count;
    // Goes over all four slots, not just n, so labels left from a scene with more layers get
    // hidden.
    for (int i = 0; i < 4; ++i) {
        QLabel*& label = m_labels[size_t(i)];
        if (i >= n || n < 2) {
            if (label) label->hide();
            continue;
        }
        if (!label) {
            label = new QLabel(view);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            label->setObjectName(QStringLiteral("sliderLabel%1").arg(i));
            QFont font = label->font();
            font.setPixelSize(10);
            font.setBold(true);
            label->setFont(font);
            label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
        }
        label->setText(state.layers.label(i));
        // Over the bar, from its left end, centred on its row.
        const int barTop = int(view->height() - layout.top(i));
        // The label is 14 pixels high and starts 3 above the bar's top, which puts its middle 4
        // pixels below that top. The width gives up the same 3 pixels as the indent, so the label
        // ends at the bar's right end.
        label->setGeometry(int(layout.left()) + 3, barTop - 3,
                           std::max(0, int(layout.right() - layout.left()) - 3), 14);
        label->show();
    }
}

void BlendSliders::showDragWeight(QWidget* view, const BlendSliderLayout& layout, int slider,
                                  QPoint cursor, double weight) {
    if (!m_dragWeight) {
        m_dragWeight = new QLabel(view);
        m_dragWeight->setObjectName(QStringLiteral("sliderDragWeight"));
        m_dragWeight->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font = m_dragWeight->font();
        font.setPixelSize(11);
        font.setBold(true);
        m_dragWeight->setFont(font);
        m_dragWeight->setStyleSheet(QStringLiteral(
            "color: white; background: rgba(0, 0, 0, 170); padding: 1px 3px; border-radius: 2px;"));
    }
    m_dragWeight->setText(QString::number(weight, 'f', 2));
    // Must come before width() is read below, since the new text can change the label's size.
    m_dragWeight->adjustSize();
    // Centred under the cursor, kept inside the view.
    const int barBottom = int(view->height() - layout.bottom(slider));
    // With a view 200 wide, a label 40 wide and the cursor at 190, 170 is clamped to 160. The
    // inner max keeps the upper bound from dropping below 0 in a narrow view, which std::clamp
    // does not allow.
    const int x = std::clamp(cursor.x() - m_dragWeight->width() / 2, 0,
                             std::max(0, view->width() - m_dragWeight->width()));
    m_dragWeight->move(x, barBottom + 2);
    m_dragWeight->show();
    m_dragWeight->raise();
}

void BlendSliders::hideDragWeight() {
    if (m_dragWeight) m_dragWeight->hide();
}
