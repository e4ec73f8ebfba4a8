#pragma once

// The viewer's header comes first: it brings GLEW in before any GL header.
#include "QPrismoWidget.h"

#include "AnimationClock.h"
#include "PoseBookmarks.h"

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class QAction;
class QActionGroup;
class GroundTruthView;
class QDomElement;
class QLabel;
class QMenu;
class LevelAndCameraMenus;
class QTimer;
class DepthOfFieldControls;
class ViewerOverlays;

// The application's main window: the viewer as central widget, the menus built
// from a table of "Menu->Submenu->Item" paths, and the timer that drives
// animation playback.
class QPrismoWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int menuEntryCount = 14;

    // The menu table: every part but the last names a menu (the first one in the
    // menu bar, each further one a submenu of the one before); the last part is
    // the item's text, or "---" for a separator. Indices are fixed: the commands
    // below refer to their actions by position.
    static const QStringList& menuEntries();

    // Builds the window from a menu table; throws QException("Bad Menu
    // initialization!") for a table that is not laid out like menuEntries().
    explicit QPrismoWindow(QWidget* parent = nullptr,
                           const QStringList& entries = QPrismoWindow::menuEntries());
    ~QPrismoWindow() override;

    // Writes the viewer's current picture; the format follows the file name's
    // suffix. An empty name writes nothing. Returns whether the file was written;
    // if not, `error` receives the name and the cause.
    bool saveImageTo(const QString& fileName, QString* error = nullptr);
    // The viewer's current picture as saved: without the sliders unless
    // setSaveOverlays(true) asked for them.
    QImage grabPicture();

    // F12: saves the view into the screenshot folder under a time-stamped name
    // and shows the path in the status bar. Returns the path, empty on failure.
    QString quickScreenshot();
    // Where quick screenshots go; the user's pictures folder by default.
    void setScreenshotFolder(const QString& folder) { m_screenshotFolder = folder; }
    QString screenshotFolder() const;

    // The status bar's account of the view: file, cameras, image size, level
    // drawn and the last frame's drawing time.
    QString statusText() const;
    ViewerOverlays* overlays() const { return m_pOverlays; }
    QAction* fullScreenAction() const { return m_pFullScreenAction; }
    QAction* quickScreenshotAction() const { return m_pScreenshotAction; }
    QAction* keyOverviewAction() const { return m_pKeyOverviewAction; }
    // The traced reference of the view and the difference heat map (View menu).
    GroundTruthView* groundTruth() const { return m_pGroundTruth; }
    DepthOfFieldControls* depthOfFieldControls() const { return m_pDepthOfField; }

    // Where the open dialog starts: the folder last opened from, else the open
    // file's folder, else the working directory.
    QString openDialogStartDir() const;

    // Opens a light field or a scene document, whichever the file is (see
    // SceneFile), with progress and a Cancel button for large files. Every light
    // field it names is checked first, and a load that fails or is cancelled
    // puts the previous scene back, so the title and the view keep agreeing.
    // Problems are reported through the error reporter (a warning box centred on
    // the window by default); returns whether the new scene is shown.
    bool openFile(const QString& fileName);
    static const QString lightFieldFilter;
    static const QString sceneFilter;
    static const QString openFilters; // all of the open dialog's, the first preselected

    // Reads the remembered window geometry, stereo and proxy choices, last folder
    // and recent files, and from then on keeps them up to date. Headless runs
    // leave the user's settings alone by not calling it.
    void restoreRememberedState();
    QStringList recentFiles() const { return m_recentFiles; }
    QMenu* recentFilesMenu() const { return m_pRecentMenu; }
    QAction* quitAction() const { return m_pQuitAction; }

    // Receives a problem's box title and text; the default shows a warning box.
    using ErrorReporter = std::function<void(const QString& title, const QString& text)>;
    void setErrorReporter(ErrorReporter reporter) { m_reportError = std::move(reporter); }

    QPrismoWidget* viewer() const { return m_pViewer; }
    QAction* action(int index) const { return m_actions.at(size_t(index)); }
    QMenu* animMenu() const { return m_pAnimMenu; }
    QTimer* timer() const { return m_pTimer; }

    // Animation playback: image sets per second (default 24), kept between
    // AnimationClock's limits; the "Anim->Rate" submenu sets it too.
    void setAnimationRate(double setsPerSecond);
    double animationRate() const { return m_animationClock.rate(); }
    QMenu* rateMenu() const { return m_pRateMenu; }
    // The stereo mode and the proxy view, with their menu items checked to match.
    void setStereoMode(StereoMode mode);
    void setProxyShown(bool shown);
    // The level of detail drawn (View → Level of Detail), its entry checked.
    void setLevelOfDetail(const LevelOfDetail& choice);
    // The level drawn and the last level, as the status bar and the benchmark show it.
    QString levelText() const;
    // How the renderer draws the level drawn ("one draw", or per-triangle lists
    // and why), as the status bar shows it after the level.
    QString drawPathText() const;
    LevelAndCameraMenus* levelAndCameraMenus() const { return m_pLevelAndCamera; }
    // Whether saved pictures show the sliders and their labels (off by default).
    void setSaveOverlays(bool on) { m_saveOverlays = on; }

    // View -> Save Pose... and Load Pose...: the view's camera in the JSON that
    // --camera-out writes. Return whether it worked; if not, `error` receives
    // the file's name and the cause.
    bool savePoseTo(const QString& fileName, QString* error = nullptr);
    bool loadPoseFrom(const QString& fileName, QString* error = nullptr);
    QAction* savePoseAction() const { return m_pSavePoseAction; }
    QAction* loadPoseAction() const { return m_pLoadPoseAction; }
    // Ctrl+1 ... Ctrl+9 store the view's pose for the file shown, 1 ... 9 recall
    // it. Return whether there was a pose to store or recall.
    bool storeBookmark(int slot);
    bool recallBookmark(int slot);

protected slots:
    void openLightField();
    void saveImage();
    void viewProxy();
    void viewSetStereo(QAction* action);
    void animStart();
    void animStop();
    void helpAbout();
    void openRecentFile();
    void animTick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void initMenus(const QStringList& entries);
    // Mnemonics, shortcuts, the full screen, screenshot and key overview
    // commands, the status bar and the viewer's overlays.
    void initKeysAndStatus();
    // The menus' and items' mnemonics, and the open and save keys.
    void initMnemonics();
    // Quick Screenshot (F12), Full Screen (F11) and the key overview (H, F1).
    void initScreenAndKeyActions();
    // The status bar's account, the depth of field controls and the viewer's overlays.
    void initStatusBar();
    void updateStatus();
    void reportError(const QString& title, const QString& text);
    ErrorReporter m_reportError;

    void addFileActions();
    void rememberOpened(const QString& fileName);
    void updateRecentFilesMenu();
    // Sets the scene; the failure's message, if any. `cancelled` tells whether the
    // user cancelled the load.
    std::optional<QString> loadScene(const QDomElement& root, bool withProgress, bool* cancelled);
    void showNoScene();
    QString loadFailureText(const QString& message) const;

    QDomDocument m_shownDocument; // the scene shown, null when none
    QString m_shownFile;
    QString m_pendingFile; // the file being loaded
    QStringList m_recentFiles;
    QString m_lastFolder;
    bool m_proxyChoice = false;
    bool m_remembersState = false;
    QMenu* m_pRecentMenu = nullptr;
    QAction* m_pQuitAction = nullptr;

    QPrismoWidget* m_pViewer = nullptr;
    std::array<QAction*, menuEntryCount> m_actions{};
    QTimer* m_pTimer = nullptr;
    QMenu* m_pAnimMenu = nullptr;

    QAction* m_pFullScreenAction = nullptr;
    QAction* m_pScreenshotAction = nullptr;
    QAction* m_pKeyOverviewAction = nullptr;
    QLabel* m_pStatusInfo = nullptr;
    ViewerOverlays* m_pOverlays = nullptr;
    GroundTruthView* m_pGroundTruth = nullptr;
    DepthOfFieldControls* m_pDepthOfField = nullptr;
    QString m_screenshotFolder;

    void initPoseActions();
    // View -> Save Pose... (save) or Load Pose...: the file dialog, then errors in a box.
    void poseFileCommand(bool save);
    // Handles the bookmark keys; whether `event` was one.
    bool bookmarkKey(QKeyEvent* event);
    PoseBookmarks m_bookmarks;
    QAction* m_pSavePoseAction = nullptr;
    QAction* m_pLoadPoseAction = nullptr;

    void initAnimationControls();
    AnimationClock m_animationClock;
    QElapsedTimer m_animationTime;
    QMenu* m_pRateMenu = nullptr;
    QActionGroup* m_pRateGroup = nullptr;
    bool m_saveOverlays = false;

    void initLevelAndCameraMenus();
    void initGroundTruth();
    LevelAndCameraMenus* m_pLevelAndCamera = nullptr;
};
