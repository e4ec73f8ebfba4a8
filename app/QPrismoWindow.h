#pragma once

// The viewer's header comes first: it brings GLEW in before any GL header.
#include "QPrismoWidget.h"

#include "AnimationClock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QAction;
class QActionGroup;
class QMenu;
class QTimer;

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
    // suffix. An empty name writes nothing. Returns whether the file was written.
    bool saveImageTo(const QString& fileName);
    // The viewer's current picture as saved: without the sliders unless
    // setSaveOverlays(true) asked for them.
    QImage grabPicture();

    // Where the open dialog starts: the working directory, then its "media"
    // subdirectory if there is one, then a "lightfield" subdirectory of that.
    static QDir lightFieldStartDir(QDir workingDir);

    // What the open dialog leads to: with the filter "Light Field (*.lfs)" the file
    // becomes a one-light-field scene, with any other it is read as a scene
    // document. Problems are reported through the error reporter (warning boxes
    // by default); returns whether the scene was set.
    bool openFile(const QString& fileName, const QString& selectedFilter);
    static const QString lightFieldFilter;
    static const QString sceneFilter;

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
    // The stereo mode (0 mono, 1 anaglyph) and the proxy view, with their menu
    // items checked to match.
    void setStereoMode(int mode);
    void setProxyShown(bool shown);
    // Whether saved pictures show the sliders and their labels (off by default).
    void setSaveOverlays(bool on) { m_saveOverlays = on; }

protected slots:
    void openLightField();
    void saveImage();
    void viewProxy();
    void viewSetStereo(QAction* action);
    void animStart();
    void animStop();
    void helpAbout();
    void animTick();

private:
    void initMenus(const QStringList& entries);
    void reportError(const QString& title, const QString& text);
    ErrorReporter m_reportError;

    QPrismoWidget* m_pViewer = nullptr;
    std::array<QAction*, menuEntryCount> m_actions{};
    QTimer* m_pTimer = nullptr;
    QMenu* m_pAnimMenu = nullptr;

    void initAnimationControls();
    AnimationClock m_animationClock;
    QElapsedTimer m_animationTime;
    QMenu* m_pRateMenu = nullptr;
    QActionGroup* m_pRateGroup = nullptr;
    bool m_saveOverlays = false;
};
