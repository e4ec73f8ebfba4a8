/*
 * Builds the main window around the viewer and passes menu actions, keys and dropped files on to
 * the parts that do the work. A file opened through SceneOpening comes back as its shown signal,
 * and sceneShown then brings title, bookmarks, proxy and level in line with it; after that, drawn
 * frames lead to updateStatus. Settings are read and written here only once restoreRememberedState
 * has set m_remembersState. Saving, copying and quick screenshots share grabPicture, so they give
 * the same image.
 */
#include "QPrismoWindow.h"

#include "AnimationPlayback.h"
#include "AntiAliasOptions.h"
#include "CentredOnWindow.h"
#include "ConfidenceView.h"
#include "DepthOfFieldControls.h"
#include "ExceptionMessage.h"
#include "GroundTruthView.h"
#include "LevelAndCameraMenus.h"
#include "LoadedSceneChecks.h"
#include "PictureFile.h"
#include "PictureNames.h"
#include "QAboutBox.h"
#include "QGLApplication.h"
#include "QLightFieldRenderObject.h"
#include "QPrismoWidget.h"
#include "RememberedState.h"
#include "SaveDialog.h"
#include "SceneOpening.h"
#include "ViewerOverlays.h"
#include "WindowMenus.h"
#include "WindowPoses.h"
#include "WindowStatusBar.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

namespace {

// The framework's working directory, or the current one when no application
// object of the framework exists.
QDir workingDir() {
    return QGLApplication::s_pApp ? QGLApplication::s_pApp->workingDir() : QDir::current();
}

} // namespace

const QStringList& QPrismoWindow::menuEntries() {
    return WindowMenus::defaultEntries();
}

// The order counts: the parts take the viewer and the menus, so those come first, and connectMenus
// needs m_files and m_playback as receivers. m_overlays is made later, in addViewParts, because
// its lambda reads the pointer when the action toggles.
QPrismoWindow::QPrismoWindow(QWidget* parent, const QStringList& entries)
    : QMainWindow(parent, Qt::WindowFlags()), m_viewer(new QPrismoWidget(this)) {
    resize(512, 512);
    setWindowTitle(QStringLiteral("Orbicon"));
    setCentralWidget(m_viewer);
    m_menus = std::make_unique<WindowMenus>(this, entries);
    setAcceptDrops(true);
    // Calls reportError when a problem occurs, so a reporter set after construction also serves
    // the parts made here.
    const ErrorReporter report = [this](const QString& title, const QString& text) {
        reportError(title, text);
    };
    m_files = new SceneOpening(this, m_viewer, m_menus->recentFilesMenu(), report);
    // sceneShown uses m_groundTruth, m_poses and m_overlays, which are made further down, so no
    // file may be opened before the constructor ends.
    connect(m_files, &SceneOpening::shown, this, &QPrismoWindow::sceneShown);
    m_playback = new AnimationPlayback(this, *m_menus, m_viewer);
    m_playback->addControls();
    m_menus->addKeysAndMnemonics();
    connectMenus();
    addViewParts();
    m_poses =
        new WindowPoses(this, m_menus->menu(QStringLiteral("View")), statusBar(), m_viewer, report);
    // In the View menu after Stereo, before the separator above Full Screen.
    if (QMenu* view = m_menus->menu(QStringLiteral("View"))) {
        // Without a View menu this pointer stays null, which is why its users test it first.
        m_levelAndCamera = new LevelAndCameraMenus(view, m_menus->beforeFullScreen(), m_viewer);
        connect(m_levelAndCamera, &LevelAndCameraMenus::levelChosen, this,
                [this](const LevelOfDetail& choice) {
                    // The level is stored per file, so a choice made while nothing is shown is not
                    // kept. The nearest camera switch below is one setting for all files.
                    const QString file = m_files->shownFile();
                    if (m_remembersState && !file.isEmpty())
                        RememberedState::setLevelOfDetail(file, choice.toText());
                });
        connect(m_levelAndCamera, &LevelAndCameraMenus::nearestCameraToggled, this,
                [this](bool on) {
                    if (m_remembersState) RememberedState::setNearestCamera(on);
                });
    }
}

// The parts, viewer and actions are children of the window.
QPrismoWindow::~QPrismoWindow() = default;

void QPrismoWindow::connectMenus() {
    const WindowMenus& m = *m_menus;
    connect(m.action(WindowMenus::OpenLightField), &QAction::triggered, m_files,
            &SceneOpening::openWithDialog);
    connect(m.action(WindowMenus::SaveImage), &QAction::triggered, this, &QPrismoWindow::saveImage);
    connect(m.action(WindowMenus::Proxy), &QAction::triggered, this, &QPrismoWindow::viewProxy);
    connect(m.action(WindowMenus::AnimStart), &QAction::triggered, m_playback,
            &AnimationPlayback::start);
    connect(m.action(WindowMenus::AnimStop), &QAction::triggered, m_playback,
            &AnimationPlayback::stop);
    connect(m.action(WindowMenus::AnimStep), &QAction::triggered, m_viewer,
            &QPrismoWidget::animationStep);
    connect(m.action(WindowMenus::AnimForward), &QAction::triggered, m_viewer,
            &QPrismoWidget::animationForward);
    connect(m.action(WindowMenus::AnimReverse), &QAction::triggered, m_viewer,
            &QPrismoWidget::animationReverse);
    connect(m.action(WindowMenus::HelpAbout), &QAction::triggered, this, [this] {
        // The driver strings of the context the viewer draws with.
        m_viewer->makeCurrent();
        const GLDriverStrings gl = currentGLDriverStrings();
        // Released before the dialog starts its own event loop.
        m_viewer->doneCurrent();
        // No parent: the dialog lives only while it runs.
        QAboutBox box(nullptr, {}, gl);
        box.exec();
    });
    // Qt emits triggered for the user's choice but not for setChecked, so setStereoMode does not
    // come through here and a mode set by code is not written to the settings.
    connect(m.stereoGroup(), &QActionGroup::triggered, this, [this](QAction* action) {
        // The new mode shows from the viewer's next repaint on.
        const StereoMode mode = action == m_menus->action(WindowMenus::StereoAnaglyph)
                                    ? StereoMode::Anaglyph
                                    : StereoMode::Mono;
        m_viewer->changeState([mode](ViewerState& s) { s.stereo = mode; });
        if (m_remembersState) RememberedState::setAnaglyph(mode == StereoMode::Anaglyph);
    });
    connect(m.quitAction(), &QAction::triggered, this, &QWidget::close);
    connect(m.quickScreenshotAction(), &QAction::triggered, this, [this] { quickScreenshot(); });
    // The other state bits are kept: a maximised window that goes full screen is maximised again
    // afterwards. Listening to triggered rather than toggled keeps changeEvent's setChecked from
    // coming back here.
    connect(m.fullScreenAction(), &QAction::triggered, this, [this](bool on) {
        setWindowState(on ? windowState() | Qt::WindowFullScreen
                          : windowState() & ~Qt::WindowFullScreen);
    });
    connect(m.playPauseAction(), &QAction::triggered, m_playback, &AnimationPlayback::startOrStop);
    connect(m.previousFileAction(), &QAction::triggered, m_files,
            [this] { m_files->openNeighbour(-1); });
    connect(m.nextFileAction(), &QAction::triggered, m_files,
            [this] { m_files->openNeighbour(1); });
    connect(m.reloadAction(), &QAction::triggered, m_files, &SceneOpening::reload);
    connect(m.closeFileAction(), &QAction::triggered, m_files, &SceneOpening::closeFile);
    connect(m.copyViewAction(), &QAction::triggered, this, &QPrismoWindow::copyView);
    // Unlike triggered, toggled also follows setChecked; updateStatus therefore blocks the
    // action's signals while it copies the viewer's state into it.
    connect(m.antiAliasingAction(), &QAction::toggled, this, [this](bool on) {
        m_viewer->changeState([on](ViewerState& s) {
            s.antiAlias.enabled = on;
            // A perSide of 2 or more is kept together with its edgesOnly; at 1 or less both are
            // replaced.
            if (on && s.antiAlias.perSide <= 1) {
                s.antiAlias.perSide = AntiAliasOptions::kWindowPerSide;
                s.antiAlias.edgesOnly = true; // the window's default
            }
        });
    });
    // Connected to toggled so that Escape, which unchecks the action in keyPressEvent, hides the
    // overview by the same path.
    connect(m.keyOverviewAction(), &QAction::toggled, this,
            [this](bool on) { m_overlays->showKeyOverview(on, menuBar()); });
}

void QPrismoWindow::addViewParts() {
    QMenu* view = m_menus->menu(QStringLiteral("View"));
    m_overlays = new ViewerOverlays(m_viewer);
    m_status = std::make_unique<WindowStatusBar>(statusBar(), m_viewer);
    m_depthOfField = new DepthOfFieldControls(view, statusBar(), m_viewer);
    // With the other ways of drawing the view, above the separator before Full Screen.
    if (QAction* before = m_menus->beforeFullScreen()) {
        // Moves the action up from where it stands in the menu; with no entry to put it before, it
        // stays there.
        view->removeAction(m_depthOfField->action());
        view->insertAction(before, m_depthOfField->action());
    }
    connect(m_viewer, &ZymGLFrame::frameDrawn, this, &QPrismoWindow::updateStatus);
    connect(m_viewer, &ZymGLFrame::frameTimed, this, &QPrismoWindow::updateStatus);
    // Called once by hand so that the bars are right before the first frame. It uses the overlays,
    // the status bar and the depth of field controls, so it must follow their creation.
    updateStatus();
    // In the View menu, in a group of their own before Full Screen.
    m_groundTruth = new GroundTruthView(this, m_viewer, view, m_menus->beforeFullScreen(),
                                        statusBar(), [this] { return grabPicture(); });
    m_confidence =
        new ConfidenceView(this, m_viewer, view, m_menus->beforeFullScreen(), statusBar());
}

QAction* QPrismoWindow::action(int index) const {
    return m_menus->action(index);
}

bool QPrismoWindow::openFile(const QString& fileName) {
    return m_files->openFile(fileName);
}

// A null document means that nothing is shown: the title falls back to the plain name, the
// animation menu is disabled, and proxy and level are left alone.
void QPrismoWindow::sceneShown(const QDomDocument& document, const QString& file) {
    m_groundTruth->setScene(document, file);
    // From here on the bookmark keys work on this file; with an empty path, store and recall
    // refuse.
    m_poses->bookmarks().setFile(file);
    const bool shown = !document.isNull();
    m_menus->animMenu()->setEnabled(shown && m_viewer->state().scene == SceneKind::Animation);
    if (shown) {
        // The user's choice outlives the scene and is applied to each new one. setChecked does not
        // emit triggered, so viewProxy does not run and nothing is written back.
        m_menus->action(WindowMenus::Proxy)->setChecked(m_proxyChoice);
        m_viewer->setProxyShown(m_proxyChoice);
    }
    setWindowTitle(shown ? QStringLiteral("Orbicon - %1").arg(QFileInfo(file).fileName())
                         : QStringLiteral("Orbicon"));
    // Each file opens at the level chosen for it, else the finest.
    if (shown && m_remembersState) {
        // A text that gives no level leads to a default LevelOfDetail. Without remembered settings
        // this method does not touch the level.
        const auto level = LevelOfDetail::fromText(RememberedState::levelOfDetail(file));
        setLevelOfDetail(level.value_or(LevelOfDetail()));
    }
    if (m_levelAndCamera) m_levelAndCamera->listLevels();
    // No finding becomes an empty text, which replaces the message of the scene before.
    m_overlays->setNothingToDraw(LoadedSceneChecks::nothingToDraw(*m_viewer).value_or(QString()));
}

void QPrismoWindow::setLevelOfDetail(const LevelOfDetail& choice) {
    // Goes through the menu part where there is one, so that its entries can match the choice.
    if (m_levelAndCamera)
        m_levelAndCamera->setLevelOfDetail(choice);
    else
        m_viewer->changeState([&](ViewerState& s) { s.levelOfDetail = choice; });
}

QString QPrismoWindow::statusText() const {
    return m_status->text();
}

QString QPrismoWindow::levelText() const {
    return m_status->levelText();
}

void QPrismoWindow::updateStatus() {
    // Runs after every paint.
    m_status->refresh();
    m_depthOfField->follow();
    {
        // Without the blocker, setChecked would emit toggled, whose handler changes the viewer's
        // state again, and the display would start to drive what it displays. The braces end the
        // blocking before the calls below.
        const QSignalBlocker blocker(m_menus->antiAliasingAction());
        m_menus->antiAliasingAction()->setChecked(m_viewer->state().antiAliasing());
    }
    m_overlays->setNothingShown(m_viewer->renderObject() == nullptr);
    m_overlays->setNothingToDraw(LoadedSceneChecks::nothingToDraw(*m_viewer).value_or(QString()));
}

void QPrismoWindow::setAnimationRate(double setsPerSecond) {
    m_playback->setRate(setsPerSecond);
}

// Call it before opening a file: the remembered proxy choice is only stored here and reaches the
// viewer in sceneShown, which also looks up the file's level.
void QPrismoWindow::restoreRememberedState() {
    m_remembersState = true;
    // The application runner sizes the window from its configuration after the
    // window is made, and opening a file at start runs events before that: the
    // command line applies the geometry again once the runner is done.
    m_pendingGeometry = RememberedState::windowGeometry();
    // A zero timer fires when control returns to the event loop. The geometry stays in
    // m_pendingGeometry so that it can be applied more than once.
    QTimer::singleShot(0, this, &QPrismoWindow::applyRememberedGeometry);
    m_files->restoreRemembered();
    m_proxyChoice = RememberedState::proxy();
    const bool anaglyph = RememberedState::anaglyph();
    // Sets the viewer and the menu entry without writing the value just read back to the settings.
    setStereoMode(anaglyph ? StereoMode::Anaglyph : StereoMode::Mono);
    if (m_levelAndCamera) m_levelAndCamera->setNearestCameraShown(RememberedState::nearestCamera());
    // Recall now also looks in the settings on a miss, and store writes to them.
    m_poses->bookmarks().setRemembered(true);
}

void QPrismoWindow::applyRememberedGeometry() {
    // With no geometry stored, the window keeps the size it has.
    if (!m_pendingGeometry.isEmpty()) restoreGeometry(m_pendingGeometry);
}

void QPrismoWindow::closeEvent(QCloseEvent* event) {
    // Taken before the base class handles the event, while the window still stands where the user
    // left it.
    if (m_remembersState) RememberedState::setWindowGeometry(saveGeometry());
    QMainWindow::closeEvent(event);
}

namespace {
// The local .lfs and .xml files among dragged URLs, in their order.
QStringList droppedFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls()) {
        // A URL that is not a local file gives an empty path, which matches neither suffix and so
        // drops out.
        const QString path = url.toLocalFile();
        if (path.endsWith(QLatin1String(".lfs"), Qt::CaseInsensitive) ||
            path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            files << path;
    }
    return files;
}

// What the status bar says when only the first of several dropped files is opened.
QString othersNotOpened(const QStringList& files) {
    // Needs at least two files, as at(1) would be out of range otherwise; dropEvent checks the
    // count first.
    const QString second = QFileInfo(files.at(1)).fileName();
    const QString others = files.size() == 2
                               ? second
                               : QStringLiteral("%1 and %2 more").arg(second).arg(files.size() - 2);
    // With a, b, c and d dropped this reads "4 files dropped: opened a, not b and 2 more". The two
    // names go in with one arg call, so a "%3" inside the first name is not taken for a place
    // marker.
    return QStringLiteral("%1 files dropped: opened %2, not %3 (one file at a time)")
        .arg(files.size())
        .arg(QFileInfo(files.first()).fileName(), others);
}
} // namespace

void QPrismoWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Left unaccepted when no file fits, so the window does not offer itself as a target.
    if (!droppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void QPrismoWindow::dropEvent(QDropEvent* event) {
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    // Opened once the drop has finished, so the drag source is not kept waiting
    // on a long load or an error box.
    QTimer::singleShot(0, this, [this, files] {
        // The list was captured by copy because the event is gone by now. The message needs a
        // successful open, since it says that the first file was opened.
        if (openFile(files.first()) && files.size() > 1)
            statusBar()->showMessage(othersNotOpened(files), 10000);
    });
}

void QPrismoWindow::reportError(const QString& title, const QString& text) {
    // A reporter replaces the box altogether, so nothing waits for a click.
    if (m_reportError) {
        m_reportError(title, text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    CentredOnWindow centred(&box, this);
    box.exec();
}

void QPrismoWindow::saveImage() {
    // Without a light field the name stays empty, and defaultName then offers its fallback.
    const QString shown =
        m_viewer->lightFieldObject() ? m_viewer->lightFieldObject()->fileName : QString();
    const QString fileName = SaveDialog::askFileName(
        this, QString::fromUtf8("Save Image…"),
        workingDir().filePath(PictureNames::defaultName(shown)),
        {QStringLiteral("PNG image (*.png)"), QStringLiteral("JPEG image (*.jpg *.jpeg)")});
    QString error;
    // An empty name means that the dialog was cancelled, which is no error and brings no box.
    if (!fileName.isEmpty() && !saveImageTo(fileName, &error))
        reportError(QStringLiteral("Save Error"),
                    QStringLiteral("The picture was not saved.\n%1").arg(error));
}

// Tries the name first and grabs the picture only if it passes, so a bad suffix costs no drawing.
// Exceptions from grabbing or writing become text here, and callers see just the result and the
// cause.
bool QPrismoWindow::saveImageTo(const QString& fileName, QString* error) {
    // Returns without touching `error`, so a caller that wants a message must rule out an empty
    // name itself.
    if (fileName.isEmpty()) return false;
    QString problem = PictureNames::saveProblem(fileName);
    if (problem.isEmpty()) {
        const auto failure = failureMessage([&] { savePicture(grabPicture(), fileName); });
        if (!failure) return true;
        // Puts the file name in front, as saveProblem's own texts do, so that both kinds of
        // failure read alike.
        problem = QStringLiteral("%1: %2").arg(QFileInfo(fileName).fileName(), *failure);
    }
    if (error) *error = problem;
    return false;
}

QImage QPrismoWindow::grabPicture() {
    return m_viewer->grabPicture(m_saveOverlays);
}

void QPrismoWindow::viewProxy() {
    // A checkable action has already flipped when triggered arrives, so this is the new state.
    const bool show = m_menus->action(WindowMenus::Proxy)->isChecked();
    m_proxyChoice = show;
    if (m_remembersState) RememberedState::setProxy(show);
    m_viewer->setProxyShown(show);
    m_viewer->updateGL();
}

// Checking the action does not run the stereo group's handler, so the viewer is changed here as
// well.
void QPrismoWindow::setStereoMode(StereoMode mode) {
    m_menus
        ->action(mode == StereoMode::Anaglyph ? WindowMenus::StereoAnaglyph
                                              : WindowMenus::StereoOff)
        ->setChecked(true);
    m_viewer->changeState([mode](ViewerState& s) { s.stereo = mode; });
}

// Changes the present view and its menu entry; m_proxyChoice and the settings keep the user's own
// choice, which sceneShown applies to the next scene.
void QPrismoWindow::setProxyShown(bool shown) {
    m_menus->action(WindowMenus::Proxy)->setChecked(shown);
    m_viewer->setProxyShown(shown);
    m_viewer->update();
}

namespace {
// Where quick screenshots go: the folder chosen, else the user's pictures folder.
QString screenshotFolder(const QString& chosen) {
    if (!chosen.isEmpty()) return chosen;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QDir::homePath() : pictures;
}

} // namespace

QString QPrismoWindow::quickScreenshot() {
    const QDir folder(screenshotFolder(m_screenshotFolder));
    const QString shown =
        m_viewer->lightFieldObject() ? m_viewer->lightFieldObject()->fileName : QString();
    const QString path = PictureNames::screenshotPath(folder, shown, QDateTime::currentDateTime());
    QString error;
    // The folder is made first because saveProblem refuses one that does not exist; mkpath also
    // succeeds when it is already there. If it fails, saveImageTo is not called.
    if (!QDir().mkpath(folder.absolutePath()) || !saveImageTo(path, &error)) {
        // The path is not empty, so a failed saveImageTo has filled `error`; an empty one means
        // that mkpath failed.
        if (error.isEmpty()) error = QStringLiteral("cannot make the folder %1").arg(folder.path());
        statusBar()->showMessage(QStringLiteral("Screenshot not saved: %1").arg(error), 10000);
        return QString();
    }
    statusBar()->showMessage(QStringLiteral("Screenshot saved: %1").arg(path), 10000);
    return path;
}

void QPrismoWindow::keyPressEvent(QKeyEvent* event) {
    // The handlers are asked in turn, and one that returns true has used the key. What is left
    // goes to the base class.
    if (m_poses->bookmarkKey(event)) return;
    // Escape closes the key overview, then leaves full screen.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_menus->keyOverviewAction()->isChecked()) {
            // Returning here makes Escape undo one thing at a time: with the overview open in full
            // screen, a second press is needed to leave.
            m_menus->keyOverviewAction()->setChecked(false);
            return;
        }
        if (isFullScreen()) {
            setWindowState(windowState() & ~Qt::WindowFullScreen);
            return;
        }
    }
    if (m_groundTruth->handleUnavailableKey(event)) return;
    QMainWindow::keyPressEvent(event);
}

void QPrismoWindow::copyView() {
    // With nothing shown, the clipboard keeps what it holds.
    if (!m_viewer->renderObject()) return;
    QGuiApplication::clipboard()->setImage(grabPicture());
    statusBar()->showMessage(QStringLiteral("The view is copied as a picture"), 3000);
}

void QPrismoWindow::changeEvent(QEvent* event) {
    // Events can arrive during construction, before m_menus is made, hence the null test.
    if (event->type() == QEvent::WindowStateChange && m_menus && m_menus->fullScreenAction()) {
        // Full screen can also be entered or left by keyPressEvent or the window system, so the
        // entry follows the real state instead of the last click.
        m_menus->fullScreenAction()->setChecked(isFullScreen());
        // Full screen is the view alone; the keys still work (Esc or F11 leaves).
        menuBar()->setVisible(!isFullScreen());
        statusBar()->setVisible(!isFullScreen());
    }
    QMainWindow::changeEvent(event);
}
