/*
 * Shows what a viewer displays and how fast it draws in two labels of a status bar. sceneText()
 * gathers the facts from the light field object and the viewer and hands them to StatusText for
 * the wording. Nothing here listens for changes: the labels follow the viewer only when refresh()
 * is called. text() gives the full wording, shownText() the one fitted to the label.
 */
#include "WindowStatusBar.h"

#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QPrismoWidget.h"
#include "StatusText.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>

#include <algorithm>
#include <optional>

WindowStatusBar::WindowStatusBar(QStatusBar* statusBar, const QPrismoWidget* viewer)
    : m_viewer(viewer), m_label(new QLabel(statusBar->parentWidget())),
      m_timing(new QLabel(statusBar->parentWidget())) {
    m_label->setObjectName(QStringLiteral("statusInfo"));
    // Ignored lets the label be narrower than its text, so a long file name does not widen the
    // window.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar->addWidget(m_label, 1);
    m_timing->setObjectName(QStringLiteral("statusTiming"));
    // A permanent widget stays visible while a temporary message covers the label on the left.
    statusBar->addPermanentWidget(m_timing);
}

QString WindowStatusBar::levelText() const {
    const QLightFieldRenderObject* object = m_viewer->lightFieldObject();
    const LightField* lf =
        object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    // Without a light field or without levels there is no level to name, so the text is empty.
    if (!lf || lf->parameterization.lodCount == 0) return QString();
    // The level the renderer was last given, once it has drawn.
    const int drawn = object->levelDrawn() >= 0 ? object->levelDrawn() : m_viewer->levelDrawn();
    return StatusText::levelText(m_viewer->state(), lf->parameterization.lodCount, drawn);
}

QString WindowStatusBar::drawPathText() const {
    const QLightFieldRenderObject* object = m_viewer->lightFieldObject();
    return object ? object->drawPath(object->levelDrawn()) : QString();
}

QString WindowStatusBar::sceneText(bool elideFileName) const {
    const QLightFieldRenderObject* object = m_viewer->lightFieldObject();
    const LightField* lf =
        object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    // Stays empty without a light field, and StatusText then words the state alone.
    std::optional<StatusText::ShownLightField> shown;
    if (lf) {
        shown.emplace();
        shown->fileName = object->fileName;
        shown->cameraCount = int(lf->parameterization.cameraCount);
        if (!lf->imageSets.isEmpty())
            shown->imageSize = QSize(lf->imageSets.first()->width, lf->imageSets.first()->height);
        shown->lodCount = lf->parameterization.lodCount;
        // A negative level from the object means it has none to report, and the viewer's value is
        // used.
        shown->levelDrawn =
            object->levelDrawn() >= 0 ? object->levelDrawn() : m_viewer->levelDrawn();
        shown->drawPath = drawPathText();
    }
    const int samples = m_viewer->refocusSamplesDone();
    QString text = StatusText::sceneText(m_viewer->state(), shown, samples);
    const QFontMetrics metrics = m_label->fontMetrics();
    const int room = m_label->contentsRect().width();
    // A label that has not been laid out may have no width yet; the full text is returned then, as
    // there is nothing to fit it to.
    if (!elideFileName || !shown || room <= 0 || metrics.horizontalAdvance(text) <= room)
        return text;
    // The rest stays whole: the file name gets what room it leaves, at least "…".
    const QString name = shown->fileName;
    shown->fileName.clear();
    const int rest =
        metrics.horizontalAdvance(StatusText::sceneText(m_viewer->state(), shown, samples));
    // With 400 pixels of room and 340 taken by the text without the name, the name gets 60. If the
    // rest alone needs 450, max() makes it 0 and the name shrinks to "…".
    shown->fileName = metrics.elidedText(name, Qt::ElideMiddle, std::max(room - rest, 0));
    if (shown->fileName.isEmpty()) shown->fileName = QString::fromUtf8("…");
    return StatusText::sceneText(m_viewer->state(), shown, samples);
}

QString WindowStatusBar::timingText() const {
    return StatusText::timingText({m_viewer->lastFrameMilliseconds(), m_viewer->framesPerSecond(),
                                   m_viewer->frameRateShown()});
}

QString WindowStatusBar::text() const {
    QStringList parts{sceneText(false)};
    // An empty timing text is left out, so no separator dangles at the end.
    if (const QString times = timingText(); !times.isEmpty()) parts << times;
    return parts.join(QStringLiteral(" · "));
}

// Depends on the label's present width, so the same scene can give another text after a resize.
QString WindowStatusBar::shownText() const {
    return sceneText(true);
}

void WindowStatusBar::refresh() {
    // A text that stays as it is costs no relayout.
    if (const QString text = shownText(); text != m_label->text()) m_label->setText(text);
    if (const QString times = timingText(); times != m_timing->text()) m_timing->setText(times);
}
