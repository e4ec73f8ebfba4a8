/*
 * Builds a main window's menu bar from a table of arrow-separated paths, then adds the commands
 * that the table does not hold. The constructor turns each row into one action, kept under the
 * row's index, and adds the recent files menu and Quit. addKeysAndMnemonics() is a separate, later
 * step that retitles the items, gives them keys and inserts further actions next to those already
 * there. Menus are found by object name and not by title, so lookups keep working after the titles
 * have gained their mnemonics.
 */
#include "WindowMenus.h"

#include "QException.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

const QString separatorText = QStringLiteral("---");
const QString menuNamePrefix = QStringLiteral("menu_");

[[noreturn]] void badMenuInitialization() {
    throw QException(QStringLiteral("Bad Menu initialization!"));
}

} // namespace

// WindowMenus::Entry holds row numbers of this list, separators counted: the separator in row 1 is
// why SaveImage is 2. A row added, removed or moved here needs the enum and kEntryCount changed
// with it.
const QStringList& WindowMenus::defaultEntries() {
    static const QStringList entries{
        QStringLiteral("File->Open Light Field"),
        QStringLiteral("File->---"),
        QStringLiteral("File->Save Image"),
        QStringLiteral("View->Proxy"),
        QStringLiteral("View->---"),
        QStringLiteral("View->Stereo->Off"),
        QStringLiteral("View->Stereo->Anaglyph"),
        QStringLiteral("Anim->Start"),
        QStringLiteral("Anim->Stop"),
        QStringLiteral("Anim->Step"),
        QStringLiteral("Anim->---"),
        QStringLiteral("Anim->Forward"),
        QStringLiteral("Anim->Reverse"),
        QStringLiteral("Help->About"),
    };
    return entries;
}

// The table comes first, because addFileActions() finds the File menu through the action of the
// open entry.
WindowMenus::WindowMenus(QMainWindow* window, const QStringList& entries) : m_window(window) {
    buildTable(entries);
    addFileActions();
}

QMenu* WindowMenus::menu(const QString& name) const {
    // The search is recursive, so submenus such as "Stereo" are found as well as the menus in the
    // bar.
    return m_window->menuBar()->findChild<QMenu*>(menuNamePrefix + name);
}

// Returns the separator itself, so that an action inserted before it lands above the line. Until
// Full Screen is in the menu, indexOf() gives -1 and the result is null, which insertAction()
// takes as "append".
QAction* WindowMenus::beforeFullScreen() const {
    QMenu* view = menu(QStringLiteral("View"));
    if (!view) return nullptr;
    const QList<QAction*> items = view->actions();
    const qsizetype fullScreen = items.indexOf(m_fullScreen);
    return fullScreen > 0 ? items[fullScreen - 1] : nullptr;
}

void WindowMenus::buildTable(const QStringList& entries) {
    // The commands address their actions by index, so the table must have the
    // expected length.
    if (entries.size() != kEntryCount) badMenuInitialization();

    QMenuBar* bar = m_window->menuBar();
    for (int i = 0; i < kEntryCount; ++i) {
        // "View->Stereo->Off" gives three parts: a menu, a submenu and the item. A row without an
        // arrow gives one part and is rejected below.
        const QStringList parts = entries[i].split(QStringLiteral("->"), Qt::KeepEmptyParts);
        if (parts.size() < 2) badMenuInitialization();

        // Menus are found again by object name, so entries sharing a path
        // prefix land in the same menu, in the order the table first names them.
        const QString& title = parts.first();
        QMenu* menu = bar->findChild<QMenu*>(menuNamePrefix + title);
        if (!menu) {
            menu = bar->addMenu(title);
            menu->setObjectName(menuNamePrefix + title);
        }
        // Covers the middle parts only: one pass for "View->Stereo->Off", none for "File->Save
        // Image".
        for (int p = 1; p < parts.size() - 1; ++p) {
            QMenu* sub = menu->findChild<QMenu*>(menuNamePrefix + parts[p]);
            if (!sub) {
                sub = menu->addMenu(parts[p]);
                sub->setObjectName(menuNamePrefix + parts[p]);
            }
            menu = sub;
        }

        const QString& item = parts.last();
        // Separators are stored too, so that an index into m_actions equals the row number in the
        // table.
        m_actions[size_t(i)] = item == separatorText ? menu->addSeparator() : menu->addAction(item);
    }

    QAction* stereoOff = m_actions[StereoOff];
    QAction* stereoAnaglyph = m_actions[StereoAnaglyph];
    stereoOff->setCheckable(true);
    stereoAnaglyph->setCheckable(true);
    stereoOff->setChecked(true);

    // Off is already checked when it joins, so the group takes it as the current choice; from then
    // on checking one item unchecks the other.
    m_stereoGroup = new QActionGroup(m_window);
    m_stereoGroup->addAction(stereoOff);
    m_stereoGroup->addAction(stereoAnaglyph);
    m_stereoGroup->setExclusive(true);

    m_actions[Proxy]->setCheckable(true);
    m_actions[Proxy]->setChecked(false);
    m_actions[AnimStop]->setEnabled(false);

    // A table of the right length can still lack this menu, so its presence is checked separately.
    // The menu starts disabled as a whole, and Stop is disabled within it.
    m_animMenu = bar->findChild<QMenu*>(menuNamePrefix + QStringLiteral("Anim"));
    if (!m_animMenu) badMenuInitialization();
    m_animMenu->setEnabled(false);
}

void WindowMenus::addFileActions() {
    // The File menu is the menu that holds the open entry; recent files follow it,
    // Quit ends the menu.
    auto* fileMenu = qobject_cast<QMenu*>(m_actions[OpenLightField]->parent());
    // addAction() with a text makes the menu the action's parent, which is how the menu is reached
    // here without its name.
    if (!fileMenu) badMenuInitialization();
    m_recentMenu = new QMenu(QStringLiteral("Open &Recent"), fileMenu);
    m_recentMenu->setObjectName(QStringLiteral("menu_Recent"));
    const QList<QAction*> fileActions = fileMenu->actions();
    const int openAt = int(fileActions.indexOf(m_actions[OpenLightField]));
    // value() gives null past the end of the list, and insertMenu() then appends, so this also
    // works when the open entry is the last item.
    fileMenu->insertMenu(fileActions.value(openAt + 1), m_recentMenu);
    fileMenu->addSeparator();
    m_quit = fileMenu->addAction(QStringLiteral("&Quit"));
    m_quit->setShortcut(QKeySequence::Quit);
    // The role lets macOS move the item into the application menu.
    m_quit->setMenuRole(QAction::QuitRole);
}

// The order matters: addViewerKeyActions() places Copy View after the screenshot action, and
// addAntiAliasing() finds its place through Full Screen. Both of those come from
// addScreenAndKeyActions(). Shortcuts are gathered last, when the actions exist.
void WindowMenus::addKeysAndMnemonics() {
    setMnemonics();
    addScreenAndKeyActions();
    addViewerKeyActions();
    addAntiAliasing();
    // Also the window's own, so that their keys work while full screen hides the
    // menu bar.
    for (QAction* action : m_window->menuBar()->findChildren<QAction*>())
        if (!action->shortcuts().isEmpty()) m_window->addAction(action);
    // The actions made in the steps above are children of the window and not of a menu, so the
    // search under the menu bar misses them.
    for (QAction* action : m_window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (!action->shortcuts().isEmpty()) m_window->addAction(action);
}

void WindowMenus::addViewerKeyActions() {
    // With the window as parent, the action exists and its keys work even when the table has no
    // menu to put it in.
    const auto keyed = [this](const char* text, QList<QKeySequence> keys) {
        auto* action = new QAction(QString::fromUtf8(text), m_window);
        action->setShortcuts(keys);
        return action;
    };
    // The fallback counts only when the platform binds nothing to the command, unlike in
    // withKey(), where the fixed key is always included.
    const auto platformKeys = [](QKeySequence::StandardKey standard, Qt::Key fallback) {
        QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
        if (keys.isEmpty()) keys << QKeySequence(fallback);
        return keys;
    };
    m_previousFile = keyed("Pre&vious in Folder", {QKeySequence(Qt::Key_PageUp)});
    m_nextFile = keyed("&Next in Folder", {QKeySequence(Qt::Key_PageDown)});
    m_reload = keyed("Relo&ad", platformKeys(QKeySequence::Refresh, Qt::Key_F5));
    m_closeFile = keyed("Clos&e", platformKeys(QKeySequence::Close, Qt::Key_W));
    m_copyView = keyed("Cop&y View", platformKeys(QKeySequence::Copy, Qt::Key_C));
    m_playPause = keyed("&Play/Pause", {QKeySequence(Qt::Key_Space)});
    if (QMenu* file = menu(QStringLiteral("File"))) {
        // After Open Recent: the other ways of choosing the file shown.
        const QList<QAction*> items = file->actions();
        // Looked up once before the loop: each action goes in front of this same item, so they end
        // up in the order listed.
        QAction* before = items.value(items.indexOf(m_recentMenu->menuAction()) + 1);
        for (QAction* action : {m_previousFile, m_nextFile, m_reload, m_closeFile})
            file->insertAction(before, action);
    }
    if (QMenu* file = menu(QStringLiteral("File"))) {
        const QList<QAction*> items = file->actions();
        file->insertAction(items.value(items.indexOf(m_screenshot) + 1), m_copyView);
    }
    if (m_animMenu) m_animMenu->insertAction(m_actions[AnimStart], m_playPause);
}

// The action is created even without a View menu, so antiAliasingAction() is not null once this
// has run.
void WindowMenus::addAntiAliasing() {
    m_antiAliasing = new QAction(QStringLiteral("&Anti-aliasing"), m_window);
    m_antiAliasing->setCheckable(true);
    if (QMenu* view = menu(QStringLiteral("View")))
        view->insertAction(beforeFullScreen(), m_antiAliasing);
}

void WindowMenus::setMnemonics() {
    // Mnemonics on the menus and items; "…" where an item opens a dialog.
    const struct {
        const char* menu;
        const char* title;
    } menuTitles[] = {{"File", "&File"},
                      {"View", "&View"},
                      {"Stereo", "&Stereo"},
                      {"Anim", "&Anim"},
                      {"Help", "&Help"}};
    // Menus that the table does not contain are skipped.
    for (const auto& m : menuTitles)
        if (QMenu* found = menu(QLatin1String(m.menu))) found->setTitle(QString::fromUtf8(m.title));
    const struct {
        int index;
        const char* text;
    } itemTexts[] = {
        {OpenLightField, "&Open Light Field…"},
        {SaveImage, "&Save Image…"},
        {Proxy, "&Proxy"},
        {StereoOff, "&Off"},
        {StereoAnaglyph, "&Anaglyph"},
        {AnimStart, "&Start"},
        {AnimStop, "S&top"},
        {AnimStep, "St&ep"},
        {AnimForward, "&Forward"},
        {AnimReverse, "&Reverse"},
        {HelpAbout, "&About…"},
    };
    // Items are addressed by row number, so the texts they had in the table play no part. The
    // literals hold "…" and therefore need fromUtf8().
    for (const auto& item : itemTexts)
        m_actions[size_t(item.index)]->setText(QString::fromUtf8(item.text));
    // setShortcuts() with a standard key takes all the platform's bindings for it, not just the
    // first.
    m_actions[OpenLightField]->setShortcuts(QKeySequence::Open);
    m_actions[SaveImage]->setShortcuts(QKeySequence::Save);
}

void WindowMenus::addScreenAndKeyActions() {
    // A fixed key, and the platform's own key for the command where that differs.
    const auto withKey = [](Qt::Key key, QKeySequence::StandardKey standard) {
        // The fixed key goes first, as the first shortcut is the one a menu displays. Where the
        // platform's own key is the same, such as F11 for full screen, the list keeps a single
        // entry.
        QList<QKeySequence> keys{QKeySequence(key)};
        for (const QKeySequence& k : QKeySequence::keyBindings(standard))
            if (!keys.contains(k)) keys << k;
        return keys;
    };
    QMenu* file = menu(QStringLiteral("File"));
    QMenu* view = menu(QStringLiteral("View"));
    QMenu* help = menu(QStringLiteral("Help"));

    m_screenshot = new QAction(QStringLiteral("Quick S&creenshot"), m_window);
    m_screenshot->setShortcut(QKeySequence(Qt::Key_F12));
    if (file) {
        const QList<QAction*> items = file->actions();
        file->insertAction(items.value(items.indexOf(m_actions[SaveImage]) + 1), m_screenshot);
    }

    m_fullScreen = new QAction(QStringLiteral("&Full Screen"), m_window);
    m_fullScreen->setCheckable(true);
    m_fullScreen->setShortcuts(withKey(Qt::Key_F11, QKeySequence::FullScreen));
    if (view) {
        // This separator is the item that beforeFullScreen() returns, so it has to stay directly
        // above Full Screen.
        view->addSeparator();
        view->addAction(m_fullScreen);
    }

    m_keyOverview = new QAction(QStringLiteral("&Keys and Mouse"), m_window);
    m_keyOverview->setCheckable(true);
    QList<QKeySequence> overviewKeys = withKey(Qt::Key_H, QKeySequence::HelpContents);
    // F1 is already in the list where the platform uses it for help; adding it twice would repeat
    // it in the key overview.
    if (!overviewKeys.contains(QKeySequence(Qt::Key_F1))) overviewKeys << QKeySequence(Qt::Key_F1);
    m_keyOverview->setShortcuts(overviewKeys);
    if (help) help->insertAction(m_actions[HelpAbout], m_keyOverview);
}
