#include "WindowStatusBar.h"

#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QPrismoWidget.h"
#include "StatusText.h"

#include <QLabel>
#include <QStatusBar>

#include <optional>

WindowStatusBar::WindowStatusBar(QStatusBar* statusBar, const QPrismoWidget* viewer)
    : m_viewer(viewer), m_label(new QLabel(statusBar->parentWidget())) {
    m_label->setObjectName(QStringLiteral("statusInfo"));
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar->addWidget(m_label, 1);
}

QString WindowStatusBar::levelText() const {
    const QLightFieldRenderObject* object = m_viewer->lightFieldObject();
    const LightField* lf =
        object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    if (!lf || lf->parameterization.lodCount == 0) return QString();
    // The level the renderer was last given, once it has drawn.
    const int drawn = object->levelDrawn() >= 0 ? object->levelDrawn() : m_viewer->levelDrawn();
    return StatusText::levelText(m_viewer->state(), lf->parameterization.lodCount, drawn);
}

QString WindowStatusBar::drawPathText() const {
    const QLightFieldRenderObject* object = m_viewer->lightFieldObject();
    return object ? object->drawPath(object->levelDrawn()) : QString();
}

QString WindowStatusBar::text() const {
    const QLightFieldRenderObject* object = m_viewer->lightFieldObject();
    const LightField* lf =
        object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    std::optional<StatusText::ShownLightField> shown;
    if (lf) {
        shown.emplace();
        shown->fileName = object->fileName;
        shown->cameraCount = int(lf->parameterization.cameraCount);
        if (!lf->imageSets.isEmpty())
            shown->imageSize = QSize(lf->imageSets.first()->width, lf->imageSets.first()->height);
        shown->lodCount = lf->parameterization.lodCount;
        shown->levelDrawn =
            object->levelDrawn() >= 0 ? object->levelDrawn() : m_viewer->levelDrawn();
        shown->drawPath = drawPathText();
    }
    const StatusText::FrameTiming timing{m_viewer->lastFrameMilliseconds(),
                                         m_viewer->framesPerSecond(), m_viewer->frameRateShown()};
    return StatusText::statusText(m_viewer->state(), shown, timing, m_viewer->refocusSamplesDone());
}

void WindowStatusBar::refresh() {
    if (const QString text = this->text(); text != m_label->text()) m_label->setText(text);
}
