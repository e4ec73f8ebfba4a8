#pragma once

#include <QStringList>

#include <array>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;

// The main window's menus: the ones built from a table of "Menu->Submenu->Item"
// paths, with their mnemonics and keys, Open Recent and Quit in the File menu,
// Quick Screenshot (F12), Full Screen (F11), the key overview (H, F1) and the
// keys of image viewers (Space, Page Up/Down, F5, Ctrl+W, Ctrl+C).
class WindowMenus {
public:
    // Positions in the menu table of the entries the window refers to.
    enum Entry {
        OpenLightField = 0,
        SaveImage = 2,
        Proxy = 3,
        StereoOff = 5,
        StereoAnaglyph = 6,
        AnimStart = 7,
        AnimStop = 8,
        AnimStep = 9,
        AnimForward = 11,
        AnimReverse = 12,
        HelpAbout = 13,
    };
    static constexpr int kEntryCount = 14;

    // The menu table: every part but the last names a menu (the first one in the
    // menu bar, each further one a submenu of the one before); the last part is
    // the item's text, or "---" for a separator. Indices are fixed: the commands
    // refer to their actions by position.
    static const QStringList& defaultEntries();

    // Builds the menus into `window`'s menu bar, the actions its children; throws
    // QException("Bad Menu initialization!") for a table not laid out like defaultEntries().
    WindowMenus(QMainWindow* window, const QStringList& entries);
    // The mnemonics and keys, and the screen and key overview commands: after
    // the Anim menu's rate submenu, as the window adds it.
    void addKeysAndMnemonics();

    QAction* action(int index) const { return m_actions.at(size_t(index)); }
    // A menu of the table (or "Rate", "Recent") by its name; null when there is none.
    QMenu* menu(const QString& name) const;
    // The item of the View menu above the separator before Full Screen: what
    // goes with the ways of drawing the view is inserted before it.
    QAction* beforeFullScreen() const;

    QActionGroup* stereoGroup() const { return m_stereoGroup; } // Off and Anaglyph
    QMenu* animMenu() const { return m_animMenu; }
    QMenu* recentFilesMenu() const { return m_recentMenu; }
    QAction* quitAction() const { return m_quit; }
    QAction* quickScreenshotAction() const { return m_screenshot; }
    QAction* fullScreenAction() const { return m_fullScreen; }
    QAction* keyOverviewAction() const { return m_keyOverview; }
    // The keys image viewers have: Space plays and pauses, Page Up and Page Down
    // open the previous and next light field in the folder, F5 reloads, Ctrl+W
    // closes the file, Ctrl+C copies the view.
    QAction* playPauseAction() const { return m_playPause; }
    QAction* previousFileAction() const { return m_previousFile; }
    QAction* nextFileAction() const { return m_nextFile; }
    QAction* reloadAction() const { return m_reload; }
    QAction* closeFileAction() const { return m_closeFile; }
    QAction* copyViewAction() const { return m_copyView; }
    // View → Anti-aliasing: checkable, with the other ways of drawing the view.
    QAction* antiAliasingAction() const { return m_antiAliasing; }

private:
    void buildTable(const QStringList& entries);
    void addFileActions();
    void setMnemonics();
    void addScreenAndKeyActions();
    void addViewerKeyActions();
    void addAntiAliasing();

    QMainWindow* m_window;
    std::array<QAction*, kEntryCount> m_actions{};
    QActionGroup* m_stereoGroup = nullptr;
    QMenu* m_animMenu = nullptr;
    QMenu* m_recentMenu = nullptr;
    QAction* m_quit = nullptr;
    QAction* m_screenshot = nullptr;
    QAction* m_fullScreen = nullptr;
    QAction* m_keyOverview = nullptr;
    QAction* m_playPause = nullptr;
    QAction* m_previousFile = nullptr;
    QAction* m_nextFile = nullptr;
    QAction* m_reload = nullptr;
    QAction* m_closeFile = nullptr;
    QAction* m_copyView = nullptr;
    QAction* m_antiAliasing = nullptr;
};
