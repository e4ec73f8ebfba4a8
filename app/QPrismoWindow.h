#pragma once

#include "QPrismoWidget.h" // first: it brings GLEW in before any GL header

#include "ErrorReporter.h"

#include <QImage>
#include <QMainWindow>
#include <QStringList>

#include <memory>

class AnimationPlayback;
class DepthOfFieldControls;
class GroundTruthView;
class LevelAndCameraMenus;
class QAction;
class QDomDocument;
class SceneOpening;
class ViewerOverlays;
class WindowMenus;
class WindowPoses;
class WindowStatusBar;

// The application's main window: the viewer as central widget, the menus built
// from a table (WindowMenus), and the parts that each own a share of it: opening
// files, playback, poses, the status bar, overlays, ground truth, depth of field.
class QPrismoWindow : public QMainWindow {
    Q_OBJECT
public:
    static const QStringList& menuEntries(); // the default table (WindowMenus)
    explicit QPrismoWindow(QWidget* parent = nullptr,
                           const QStringList& entries = QPrismoWindow::menuEntries());
    ~QPrismoWindow() override;

    QPrismoWidget* viewer() const { return m_viewer; }
    QAction* action(int index) const; // an entry of the menu table
    WindowMenus& menus() const { return *m_menus; }
    SceneOpening& files() const { return *m_files; }
    AnimationPlayback& playback() const { return *m_playback; }
    WindowPoses& poses() const { return *m_poses; }
    ViewerOverlays* overlays() const { return m_overlays; }
    GroundTruthView* groundTruth() const { return m_groundTruth; }
    DepthOfFieldControls* depthOfFieldControls() const { return m_depthOfField; }
    LevelAndCameraMenus* levelAndCameraMenus() const { return m_levelAndCamera; }

    // Opens a light field or a scene document (SceneOpening::openFile); whether it shows.
    bool openFile(const QString& fileName);
    // Problems go to `reporter` instead of a warning box centred on the window.
    void setErrorReporter(ErrorReporter reporter) { m_reportError = std::move(reporter); }
    // Reads the remembered geometry, choices, folder and recent files and keeps
    // them up to date; headless runs leave the user's settings alone.
    void restoreRememberedState();
    // Puts the window where and as large as it was at the end of the last run:
    // at start, and again after the application runner has given it its
    // configured size.
    void applyRememberedGeometry();

    // Writes the picture as saved (the format from the suffix; nothing for an
    // empty name); if not written, `error` receives the name and the cause.
    bool saveImageTo(const QString& fileName, QString* error = nullptr);
    QImage grabPicture(); // without the sliders unless setSaveOverlays(true)
    void copyView();      // the picture as saved, to the clipboard
    void setSaveOverlays(bool on) { m_saveOverlays = on; }
    void setScreenshotFolder(const QString& folder) { m_screenshotFolder = folder; } // F12's

    QString statusText() const; // the status bar's account of the view
    QString levelText() const;  // the level drawn and the last level
    // The view's settings, with their menu entries checked to match.
    void setAnimationRate(double setsPerSecond);
    void setStereoMode(StereoMode mode);
    void setProxyShown(bool shown);
    void setLevelOfDetail(const LevelOfDetail& choice);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void connectMenus();
    void addViewParts();
    void sceneShown(const QDomDocument& document, const QString& file);
    void updateStatus();
    void reportError(const QString& title, const QString& text);
    void saveImage();
    QString quickScreenshot(); // the path saved to, empty on failure
    void viewProxy();

    QPrismoWidget* m_viewer;
    std::unique_ptr<WindowMenus> m_menus;
    std::unique_ptr<WindowStatusBar> m_status;
    SceneOpening* m_files = nullptr; // this and the parts below: children of the window
    AnimationPlayback* m_playback = nullptr;
    WindowPoses* m_poses = nullptr;
    ViewerOverlays* m_overlays = nullptr;
    GroundTruthView* m_groundTruth = nullptr;
    DepthOfFieldControls* m_depthOfField = nullptr;
    LevelAndCameraMenus* m_levelAndCamera = nullptr;
    ErrorReporter m_reportError;
    QString m_screenshotFolder;
    QByteArray m_pendingGeometry; // restoreRememberedState's
    bool m_proxyChoice = false, m_remembersState = false, m_saveOverlays = false;
};
