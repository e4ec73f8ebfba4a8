#pragma once

#include "LevelOfDetail.h"

#include <QObject>

class QAction;
class QActionGroup;
class QMenu;
class QPrismoWidget;

// The View menu's level of detail submenu ("Automatic" and one entry per level
// of the light field shown) and the nearest captured camera: its inset, and the
// key N that looks from it.
class LevelAndCameraMenus : public QObject {
    Q_OBJECT
public:
    // Adds the items to `view` before `before` (at the end when null).
    LevelAndCameraMenus(QMenu* view, QAction* before, QPrismoWidget* viewer);

    // Lists the levels the viewer's light field has (none without one) and checks
    // the entry of the viewer's choice.
    void listLevels();
    // Sets the viewer's choice and checks its entry.
    void setLevelOfDetail(const LevelOfDetail& choice);
    void setNearestCameraShown(bool shown);

    QMenu* levelMenu() const { return m_levelMenu; }
    QAction* nearestCameraAction() const { return m_nearestCamera; }
    QAction* lookFromCameraAction() const { return m_lookFromCamera; }

signals:
    // The user chose a level or switched the inset (for the remembered settings).
    void levelChosen(const LevelOfDetail& choice);
    void nearestCameraToggled(bool shown);

private:
    void checkChoice();
    QPrismoWidget* m_viewer;
    QMenu* m_levelMenu = nullptr;
    QActionGroup* m_levelGroup = nullptr;
    QAction* m_nearestCamera = nullptr;
    QAction* m_lookFromCamera = nullptr;
};
