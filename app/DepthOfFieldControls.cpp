/*
 * Ties a menu entry and two spin boxes to the viewer's refocus settings in both directions. An
 * edit runs changed(), which writes all three controls to the viewer and then calls follow();
 * follow() reads the settings back with the signals blocked. The viewer's state is the one that
 * counts, so whoever changes it elsewhere calls follow() to bring the controls up to date.
 */
#include "DepthOfFieldControls.h"

#include "QPrismoWidget.h"
#include "RefocusOptions.h"
#include "StatusText.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QSignalBlocker>
#include <QStatusBar>

namespace {

QDoubleSpinBox* spinBox(const QString& name, const QString& prefix, double maximum,
                        QStatusBar* bar) {
    auto* box = new QDoubleSpinBox(bar);
    box->setObjectName(name);
    box->setPrefix(prefix);
    box->setDecimals(3);
    box->setRange(0.0, maximum);
    box->setSingleStep(0.01);
    // The value is reported when typing is finished, not at each digit: entering 0.25 does not
    // first apply 0.2.
    box->setKeyboardTracking(false);
    bar->addPermanentWidget(box);
    box->hide();
    return box;
}

} // namespace

DepthOfFieldControls::DepthOfFieldControls(QMenu* view, QStatusBar* statusBar,
                                           QPrismoWidget* viewer)
    : QObject(viewer), m_viewer(viewer),
      m_action(new QAction(QStringLiteral("&Depth of Field"), this)),
      m_aperture(spinBox(QStringLiteral("aperture"), QStringLiteral("Aperture "),
                         RefocusOptions::kMaximumAperture, statusBar)),
      m_focus(spinBox(QStringLiteral("focus"), QStringLiteral("Focus "), 100.0, statusBar)) {
    m_action->setCheckable(true);
    m_action->setToolTip(
        QStringLiteral("Blur what lies off the focal plane; Shift-click focuses on a point"));
    if (view) view->addAction(m_action);
    // The helper's range starts at 0, which stays valid for the aperture; a focus distance has to
    // be above zero.
    m_focus->setMinimum(0.01);
    connect(m_action, &QAction::toggled, this, &DepthOfFieldControls::changed);
    for (QDoubleSpinBox* box : {m_aperture, m_focus})
        connect(box, &QDoubleSpinBox::valueChanged, this, &DepthOfFieldControls::changed);
    follow();
}

// The controls are written together, so a change of the aperture also stores the focus distance
// its box shows, at three decimals.
void DepthOfFieldControls::changed() {
    m_viewer->changeState([this](ViewerState& s) {
        s.refocus.enabled = m_action->isChecked();
        s.refocus.aperture = m_aperture->value();
        s.refocus.focus = m_focus->value();
    });
    follow();
}

void DepthOfFieldControls::follow() {
    const RefocusSettings& dof = m_viewer->state().refocus;
    // Unblocked, the first setter here would run changed(), which would write the boxes' old
    // values over the settings still to be shown.
    const QSignalBlocker a(m_action), b(m_aperture), c(m_focus);
    m_action->setChecked(dof.enabled);
    m_aperture->setValue(dof.aperture);
    m_focus->setValue(m_viewer->state().focusDistance());
    m_aperture->setVisible(dof.enabled);
    m_focus->setVisible(dof.enabled);
}

QString DepthOfFieldControls::statusText() const {
    return StatusText::refocusText(m_viewer->state(), m_viewer->refocusSamplesDone());
}
