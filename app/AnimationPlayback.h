#pragma once

#include "AnimationClock.h"

#include <QElapsedTimer>
#include <QObject>

class QActionGroup;
class QMenu;
class QPrismoWidget;
class QTimer;
class WindowMenus;

// Animation playback in the main window: Anim → Start, Stop and Step enabled to
// match, Forward and Reverse checked as played, the Rate submenu, and the timer
// whose ticks step the viewer as the AnimationClock says steps fall due.
class AnimationPlayback : public QObject {
    Q_OBJECT
public:
    // The timer and the menus' groups are children of `window`.
    AnimationPlayback(QObject* window, const WindowMenus& menus, QPrismoWidget* viewer);
    // Checks Forward or Reverse, adds the Rate submenu to the Anim menu, sets the default rate.
    void addControls();

    // Image sets per second (default 24), kept between AnimationClock's limits;
    // the Rate item of a listed rate is checked.
    void setRate(double setsPerSecond);
    double rate() const { return m_clock.rate(); }
    QMenu* rateMenu() const { return m_rateMenu; }
    QTimer* timer() const { return m_timer; }

    void start();
    void stop();
    // Space: starts or stops an animation scene; other scenes stay as they are.
    void startOrStop();

private:
    void tick();

    const WindowMenus& m_menus;
    QPrismoWidget* m_viewer;
    QTimer* m_timer;
    AnimationClock m_clock;
    QElapsedTimer m_time;
    QMenu* m_rateMenu = nullptr;
    QActionGroup* m_rateGroup = nullptr;
};
