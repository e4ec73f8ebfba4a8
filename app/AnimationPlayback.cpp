/*
 * Plays an animation scene by turning elapsed time into viewer steps. Each timer tick asks the
 * clock how many steps are due at the time m_time shows, advances the viewer that often and
 * repaints once. start() and stop() change the menu actions, the timer and the viewer's running
 * flag together. addControls() must run before setRate(), which walks the group of rate items
 * created there.
 */
#include "AnimationPlayback.h"

#include "QPrismoWidget.h"
#include "WindowMenus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTimer>

AnimationPlayback::AnimationPlayback(QObject* window, const WindowMenus& menus,
                                     QPrismoWidget* viewer)
    : QObject(window), m_menus(menus), m_viewer(viewer), m_timer(new QTimer(window)) {
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(m_clock.intervalMs());
    connect(m_timer, &QTimer::timeout, this, &AnimationPlayback::tick);
}

void AnimationPlayback::addControls() {
    // Forward and Reverse show the direction played.
    QAction* forward = m_menus.action(WindowMenus::AnimForward);
    QAction* reverse = m_menus.action(WindowMenus::AnimReverse);
    auto* direction = new QActionGroup(parent());
    for (QAction* a : {forward, reverse}) {
        a->setCheckable(true);
        direction->addAction(a);
    }
    // A step of zero counts as forward, so exactly one of the two is checked.
    forward->setChecked(m_viewer->state().animation.step >= 0);
    reverse->setChecked(m_viewer->state().animation.step < 0);

    QMenu* anim = m_menus.animMenu();
    anim->addSeparator();
    m_rateMenu = anim->addMenu(QStringLiteral("R&ate"));
    m_rateMenu->setObjectName(QStringLiteral("menu_Rate"));
    m_rateGroup = new QActionGroup(parent());
    QString usedKeys;
    // The keys come out as 6, 1, 2, 3 and 0: 60 finds its 6 taken by the first item and becomes
    // "6&0".
    for (const int rate : {6, 12, 24, 30, 60}) {
        // Each item's mnemonic is the first of its digits that no item above uses.
        QString number = QString::number(rate);
        for (int i = 0; i < number.size(); ++i)
            if (!usedKeys.contains(number[i])) {
                usedKeys += number[i];
                number.insert(i, QLatin1Char('&'));
                break;
            }
        QAction* a = m_rateMenu->addAction(QStringLiteral("%1 per second").arg(number));
        a->setCheckable(true);
        a->setData(rate);
        m_rateGroup->addAction(a);
    }
    // The group emits triggered when an item is chosen, not on setChecked(), so the checks set in
    // setRate() do not call it again.
    connect(m_rateGroup, &QActionGroup::triggered, this,
            [this](QAction* a) { setRate(a->data().toDouble()); });
    setRate(AnimationClock::defaultRate);
}

void AnimationPlayback::setRate(double setsPerSecond) {
    // Before the first start() the elapsed timer is invalid and has no time to give, so the clock
    // gets 0.
    m_clock.setRate(setsPerSecond, m_time.isValid() ? m_time.elapsed() : 0);
    m_timer->setInterval(m_clock.intervalMs());
    // A rate that the menu does not list leaves none of its items checked.
    const double rate = m_clock.rate();
    // Compares with the rate read back from the clock, which may have limited the one passed in.
    for (QAction* a : m_rateGroup->actions())
        a->setChecked(a->data().toDouble() == rate);
}

void AnimationPlayback::tick() {
    // Steps fall due by the clock, not by the ticks: a late tick catches up. The
    // view repaints only when the frame changed.
    const int steps = m_clock.stepsDue(m_time.elapsed());
    for (int i = 0; i < steps; ++i)
        m_viewer->animationStep();
    if (steps > 0) m_viewer->timeOut();
}

void AnimationPlayback::start() {
    m_menus.action(WindowMenus::AnimStart)->setEnabled(false);
    m_menus.action(WindowMenus::AnimStop)->setEnabled(true);
    m_menus.action(WindowMenus::AnimStep)->setEnabled(false);
    // The elapsed timer and the clock start from the same zero; tick() passes the one's time to
    // the other.
    m_time.start();
    m_clock.start(0);
    m_timer->start();
    m_viewer->changeState([](ViewerState& s) { s.animation.running = true; });
}

void AnimationPlayback::stop() {
    m_menus.action(WindowMenus::AnimStop)->setEnabled(false);
    m_menus.action(WindowMenus::AnimStep)->setEnabled(true);
    m_menus.action(WindowMenus::AnimStart)->setEnabled(true);
    m_timer->stop();
    m_viewer->changeState([](ViewerState& s) { s.animation.running = false; });
}

void AnimationPlayback::startOrStop() {
    if (m_viewer->state().scene != SceneKind::Animation) return;
    // The timer, not the viewer's running flag, decides which way to switch.
    if (m_timer->isActive())
        stop();
    else
        start();
}
