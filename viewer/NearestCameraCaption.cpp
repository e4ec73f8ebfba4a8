#include "NearestCameraCaption.h"

#include "NearestCameraInset.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

bool NearestCameraCaption::stale(int camera, QSize size) const {
    const bool shown = m_label && m_label->isVisible();
    return !shown || camera != m_camera || size != m_size;
}

void NearestCameraCaption::update(QWidget* view, int camera, bool shown) {
    if (!shown) {
        if (m_label) m_label->hide();
        return;
    }
    if (!m_label) {
        m_label = new QLabel(view);
        m_label->setObjectName(QStringLiteral("nearestCameraCaption"));
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Small, on a light veil: the object behind it stays in sight.
        QFont font = m_label->font();
        font.setPixelSize(10);
        m_label->setFont(font);
        m_label->setStyleSheet(
            QStringLiteral("color: white; background: rgba(0, 0, 0, 80); padding: 0px 3px;"));
    }
    m_camera = camera;
    m_size = view->size();
    m_label->setText(QStringLiteral("camera %1").arg(camera));
    m_label->adjustSize();
    const QRect colour = NearestCameraInset::rects(view->size(), 1.0).color;
    // Above the inset, flush with its left edge; widget rows count from the top.
    m_label->move(colour.left(), view->height() - colour.bottom() - 1 - m_label->height());
    m_label->show();
}
