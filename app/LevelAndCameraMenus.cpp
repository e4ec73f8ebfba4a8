/*
 * Adds a level submenu, a nearest-camera check entry and a move to that camera to a menu, and
 * passes their use on to the viewer. The chosen level is kept in the viewer's state, from which
 * checkChoice() derives the checked entry. User picks arrive through triggered, which setChecked()
 * does not emit, so the setters update viewer and marks without sending this class's signals. The
 * level entries fit the light field present when listLevels() runs; a different one needs another
 * call.
 */
#include "LevelAndCameraMenus.h"

#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QPrismoWidget.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <algorithm>

namespace {

int levelCount(const QPrismoWidget* viewer) {
    const QLightFieldRenderObject* object = viewer->lightFieldObject();
    const LightField* lf =
        object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    return lf ? LevelOfDetail::drawableCount(lf->parameterization.lodCount) : 0;
}

} // namespace

LevelAndCameraMenus::LevelAndCameraMenus(QMenu* view, QAction* before, QPrismoWidget* viewer)
    : QObject(view), m_viewer(viewer) {
    m_levelMenu = new QMenu(QStringLiteral("&Level of Detail"), view);
    m_levelMenu->setObjectName(QStringLiteral("menu_Level of Detail"));
    view->insertMenu(before, m_levelMenu);
    m_levelGroup = new QActionGroup(this);
    m_levelGroup->setExclusive(true);
    connect(m_levelGroup, &QActionGroup::triggered, this, [this](QAction* a) {
        // Needs every entry's data to be text that fromText() can read; listLevels() stores it
        // with toText().
        const LevelOfDetail choice = *LevelOfDetail::fromText(a->data().toString());
        setLevelOfDetail(choice);
        emit levelChosen(choice);
    });

    m_nearestCamera = new QAction(QStringLiteral("&Nearest Camera"), this);
    m_nearestCamera->setCheckable(true);
    view->insertAction(before, m_nearestCamera);
    connect(m_nearestCamera, &QAction::triggered, this, [this](bool on) {
        m_viewer->setNearestCameraShown(on);
        emit nearestCameraToggled(on);
    });

    m_lookFromCamera = new QAction(QStringLiteral("Look From Nearest &Camera"), this);
    m_lookFromCamera->setShortcut(QKeySequence(Qt::Key_N));
    view->insertAction(before, m_lookFromCamera);
    connect(m_lookFromCamera, &QAction::triggered, this,
            [this] { m_viewer->lookFromNearestCamera(); });
    listLevels();
}

void LevelAndCameraMenus::listLevels() {
    // actions() returns a copy, so entries can leave the group during the loop. They must leave at
    // once, since deletion is deferred and checkChoice() counts the group's entries.
    for (QAction* a : m_levelGroup->actions()) {
        m_levelGroup->removeAction(a);
        m_levelMenu->removeAction(a);
        a->deleteLater(); // it may be emitting the signal that got here
    }
    const int count = levelCount(m_viewer);
    const auto add = [this](const QString& text, const LevelOfDetail& choice) {
        QAction* a = m_levelMenu->addAction(text);
        a->setCheckable(true);
        a->setData(choice.toText());
        m_levelGroup->addAction(a);
    };
    // Must come first: checkChoice() takes index 0 for Automatic and 1 + i for level i.
    add(QStringLiteral("&Automatic"), LevelOfDetail::automatic());
    // The last entry stands for the finest level of whatever light field is shown.
    for (int i = 0; i < count; ++i)
        add(QStringLiteral("Level &%1").arg(i),
            i == count - 1 ? LevelOfDetail::finest() : LevelOfDetail::fixed(i));
    checkChoice();
}

void LevelAndCameraMenus::setLevelOfDetail(const LevelOfDetail& choice) {
    // checkChoice() reads the viewer's state, so the state has to change before it.
    m_viewer->changeState([&](ViewerState& s) { s.levelOfDetail = choice; });
    checkChoice();
}

void LevelAndCameraMenus::setNearestCameraShown(bool shown) {
    m_nearestCamera->setChecked(shown);
    m_viewer->setNearestCameraShown(shown);
}

void LevelAndCameraMenus::checkChoice() {
    const QList<QAction*> entries = m_levelGroup->actions();
    const LevelOfDetail& choice = m_viewer->state().levelOfDetail;
    const int levels = int(entries.size()) - 1;
    // Returning here also keeps the clamp below from getting -1 as its upper bound.
    if (levels == 0 && choice.mode != LevelOfDetail::Mode::Automatic) {
        // No light field: no level entry to check.
        if (QAction* checked = m_levelGroup->checkedAction()) checked->setChecked(false);
        return;
    }
    int index = 0; // Automatic
    // With 3 levels Finest gives index 3; a fixed level 7 is clamped to 2 and marks that same
    // entry, while the viewer's state keeps 7.
    if (choice.mode == LevelOfDetail::Mode::Finest)
        index = levels;
    else if (choice.mode == LevelOfDetail::Mode::Fixed)
        index = 1 + std::clamp(choice.level, 0, levels - 1);
    entries.value(index)->setChecked(true);
}
