#include "QPrismoWindow.h"

#include "CentredOnWindow.h"
#include "DepthOfFieldControls.h"
#include "ExceptionMessage.h"
#include "GLContextGuard.h"
#include "GroundTruthView.h"
#include "LevelAndCameraMenus.h"
#include "LightFieldFileCheck.h"
#include "LoadCancelled.h"
#include "LoadedSceneChecks.h"
#include "PictureFile.h"
#include "PictureNames.h"
#include "QAboutBox.h"
#include "QException.h"
#include "QGLApplication.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QRenderObject.h"
#include "RememberedState.h"
#include "SceneFile.h"
#include "StatusText.h"
#include "ViewerOverlays.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDomDocument>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <memory>
#include <new>

namespace {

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

const QString separatorText = QStringLiteral("---");
const QString menuNamePrefix = QStringLiteral("menu_");

// The framework's working directory, or the current one when no application
// object of the framework exists.
QDir workingDir() {
    return QGLApplication::s_pApp ? QGLApplication::s_pApp->workingDir() : QDir::current();
}

[[noreturn]] void badMenuInitialization() {
    throw QException(QStringLiteral("Bad Menu initialization!"));
}

} // namespace

const QStringList& QPrismoWindow::menuEntries() {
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

QPrismoWindow::QPrismoWindow(QWidget* parent, const QStringList& entries)
    : QMainWindow(parent, Qt::WindowFlags()) {
    resize(512, 512);
    setWindowTitle(QStringLiteral("Orbicon"));
    m_pViewer = new QPrismoWidget(this);
    m_pTimer = new QTimer(this);
    m_pTimer->setTimerType(Qt::PreciseTimer);
    m_pTimer->setInterval(m_animationClock.intervalMs());
    connect(m_pTimer, &QTimer::timeout, this, &QPrismoWindow::animTick);
    setCentralWidget(m_pViewer);
    initMenus(entries);
    initAnimationControls();
    initKeysAndStatus();
    initGroundTruth();
    initPoseActions();
    initLevelAndCameraMenus();
}

void QPrismoWindow::initGroundTruth() {
    // In the View menu, in a group of their own before Full Screen.
    QMenu* view = menuBar()->findChild<QMenu*>(menuNamePrefix + QStringLiteral("View"));
    QAction* before = nullptr;
    if (view) {
        const QList<QAction*> items = view->actions();
        const qsizetype fullScreen = items.indexOf(m_pFullScreenAction);
        before = fullScreen > 0 ? items[fullScreen - 1] : nullptr;
    }
    m_pGroundTruth = new GroundTruthView(this, m_pViewer, view, before, statusBar(),
                                         [this] { return grabPicture(); });
}

void QPrismoWindow::initLevelAndCameraMenus() {
    // In the View menu after Stereo, before the separator above Full Screen.
    QMenu* view = menuBar()->findChild<QMenu*>(menuNamePrefix + QStringLiteral("View"));
    if (!view) return;
    const QList<QAction*> items = view->actions();
    const qsizetype fullScreen = items.indexOf(m_pFullScreenAction);
    m_pLevelAndCamera =
        new LevelAndCameraMenus(view, fullScreen > 0 ? items[fullScreen - 1] : nullptr, m_pViewer);
    connect(m_pLevelAndCamera, &LevelAndCameraMenus::levelChosen, this,
            [this](const LevelOfDetail& choice) {
                if (m_remembersState) RememberedState::setLevelOfDetail(choice.toText());
            });
    connect(m_pLevelAndCamera, &LevelAndCameraMenus::nearestCameraToggled, this, [this](bool on) {
        if (m_remembersState) RememberedState::setNearestCamera(on);
    });
}

void QPrismoWindow::setLevelOfDetail(const LevelOfDetail& choice) {
    if (m_pLevelAndCamera)
        m_pLevelAndCamera->setLevelOfDetail(choice);
    else
        m_pViewer->changeState([&](ViewerState& s) { s.levelOfDetail = choice; });
}

QString QPrismoWindow::levelText() const {
    const QLightFieldRenderObject* object = m_pViewer->lightFieldObject();
    const LightField* lf =
        object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    if (!lf || lf->parameterization.lodCount == 0) return QString();
    // The level the renderer was last given, once it has drawn.
    const int drawn = object->levelDrawn() >= 0 ? object->levelDrawn() : m_pViewer->levelDrawn();
    return StatusText::levelText(m_pViewer->state(), lf->parameterization.lodCount, drawn);
}

QString QPrismoWindow::drawPathText() const {
    const QLightFieldRenderObject* object = m_pViewer->lightFieldObject();
    return object ? object->drawPath(object->levelDrawn()) : QString();
}

void QPrismoWindow::initAnimationControls() {
    // Forward and Reverse show the direction played.
    auto* direction = new QActionGroup(this);
    for (QAction* a : {m_actions[AnimForward], m_actions[AnimReverse]}) {
        a->setCheckable(true);
        direction->addAction(a);
    }
    m_actions[AnimForward]->setChecked(m_pViewer->state().animation.step >= 0);
    m_actions[AnimReverse]->setChecked(m_pViewer->state().animation.step < 0);

    m_pAnimMenu->addSeparator();
    m_pRateMenu = m_pAnimMenu->addMenu(QStringLiteral("R&ate"));
    m_pRateMenu->setObjectName(menuNamePrefix + QStringLiteral("Rate"));
    m_pRateGroup = new QActionGroup(this);
    QString usedKeys;
    for (const int rate : {6, 12, 24, 30, 60}) {
        // Each item's mnemonic is the first of its digits that no item above uses.
        QString number = QString::number(rate);
        for (int i = 0; i < number.size(); ++i)
            if (!usedKeys.contains(number[i])) {
                usedKeys += number[i];
                number.insert(i, QLatin1Char('&'));
                break;
            }
        QAction* a = m_pRateMenu->addAction(QStringLiteral("%1 per second").arg(number));
        a->setCheckable(true);
        a->setData(rate);
        m_pRateGroup->addAction(a);
    }
    connect(m_pRateGroup, &QActionGroup::triggered, this,
            [this](QAction* a) { setAnimationRate(a->data().toDouble()); });
    setAnimationRate(AnimationClock::defaultRate);
}

void QPrismoWindow::setAnimationRate(double setsPerSecond) {
    m_animationClock.setRate(setsPerSecond,
                             m_animationTime.isValid() ? m_animationTime.elapsed() : 0);
    m_pTimer->setInterval(m_animationClock.intervalMs());
    // A rate that the menu does not list leaves none of its items checked.
    const double rate = m_animationClock.rate();
    for (QAction* a : m_pRateGroup->actions())
        a->setChecked(a->data().toDouble() == rate);
}

void QPrismoWindow::animTick() {
    // Steps fall due by the clock, not by the ticks: a late tick catches up. The
    // view repaints only when the frame changed.
    const int steps = m_animationClock.stepsDue(m_animationTime.elapsed());
    for (int i = 0; i < steps; ++i)
        m_pViewer->animationStep();
    if (steps > 0) m_pViewer->timeOut();
}

// Viewer, timer, menus and actions are children of the window.
QPrismoWindow::~QPrismoWindow() = default;

void QPrismoWindow::initMenus(const QStringList& entries) {
    // The commands address their actions by index, so the table must have the
    // expected length.
    if (entries.size() != menuEntryCount) badMenuInitialization();

    QMenuBar* bar = menuBar();
    for (int i = 0; i < menuEntryCount; ++i) {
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
        for (int p = 1; p < parts.size() - 1; ++p) {
            QMenu* sub = menu->findChild<QMenu*>(menuNamePrefix + parts[p]);
            if (!sub) {
                sub = menu->addMenu(parts[p]);
                sub->setObjectName(menuNamePrefix + parts[p]);
            }
            menu = sub;
        }

        const QString& item = parts.last();
        m_actions[size_t(i)] = item == separatorText ? menu->addSeparator() : menu->addAction(item);
    }

    QAction* stereoOff = m_actions[StereoOff];
    QAction* stereoAnaglyph = m_actions[StereoAnaglyph];
    stereoOff->setCheckable(true);
    stereoAnaglyph->setCheckable(true);
    stereoOff->setChecked(true);

    auto* stereoGroup = new QActionGroup(this);
    stereoGroup->addAction(stereoOff);
    stereoGroup->addAction(stereoAnaglyph);
    stereoGroup->setExclusive(true);

    connect(m_actions[OpenLightField], &QAction::triggered, this, &QPrismoWindow::openLightField);
    connect(m_actions[SaveImage], &QAction::triggered, this, &QPrismoWindow::saveImage);
    connect(m_actions[Proxy], &QAction::triggered, this, &QPrismoWindow::viewProxy);
    connect(m_actions[AnimStart], &QAction::triggered, this, &QPrismoWindow::animStart);
    connect(m_actions[AnimStop], &QAction::triggered, this, &QPrismoWindow::animStop);
    connect(m_actions[AnimStep], &QAction::triggered, m_pViewer, &QPrismoWidget::animationStep);
    connect(m_actions[AnimForward], &QAction::triggered, m_pViewer,
            &QPrismoWidget::animationForward);
    connect(m_actions[AnimReverse], &QAction::triggered, m_pViewer,
            &QPrismoWidget::animationReverse);
    connect(m_actions[HelpAbout], &QAction::triggered, this, &QPrismoWindow::helpAbout);
    connect(stereoGroup, &QActionGroup::triggered, this, &QPrismoWindow::viewSetStereo);

    m_actions[Proxy]->setCheckable(true);
    m_actions[Proxy]->setChecked(false);
    m_actions[AnimStop]->setEnabled(false);

    m_pAnimMenu = bar->findChild<QMenu*>(menuNamePrefix + QStringLiteral("Anim"));
    if (!m_pAnimMenu) badMenuInitialization();
    m_pAnimMenu->setEnabled(false);
    addFileActions();
}

void QPrismoWindow::addFileActions() {
    // The File menu is the menu that holds the open entry; recent files follow it,
    // Quit ends the menu.
    auto* fileMenu = qobject_cast<QMenu*>(m_actions[OpenLightField]->parent());
    if (!fileMenu) badMenuInitialization();
    m_pRecentMenu = new QMenu(QStringLiteral("Open &Recent"), fileMenu);
    m_pRecentMenu->setObjectName(QStringLiteral("menu_Recent"));
    const QList<QAction*> fileActions = fileMenu->actions();
    const int openAt = int(fileActions.indexOf(m_actions[OpenLightField]));
    fileMenu->insertMenu(fileActions.value(openAt + 1), m_pRecentMenu);
    fileMenu->addSeparator();
    m_pQuitAction = fileMenu->addAction(QStringLiteral("&Quit"));
    m_pQuitAction->setShortcut(QKeySequence::Quit);
    m_pQuitAction->setMenuRole(QAction::QuitRole);
    connect(m_pQuitAction, &QAction::triggered, this, &QWidget::close);
    setAcceptDrops(true);
    updateRecentFilesMenu();
}

void QPrismoWindow::restoreRememberedState() {
    m_remembersState = true;
    const QByteArray geometry = RememberedState::windowGeometry();
    // The application runner sizes the window from its configuration after the
    // window is made: the remembered geometry is applied once the loop runs.
    if (!geometry.isEmpty())
        QTimer::singleShot(0, this, [this, geometry] { restoreGeometry(geometry); });
    m_lastFolder = RememberedState::lastFolder();
    m_recentFiles = RememberedState::recentFiles();
    updateRecentFilesMenu();
    m_proxyChoice = RememberedState::proxy();
    const bool anaglyph = RememberedState::anaglyph();
    setStereoMode(anaglyph ? StereoMode::Anaglyph : StereoMode::Mono);
    if (const auto level = LevelOfDetail::fromText(RememberedState::levelOfDetail()))
        setLevelOfDetail(*level);
    if (m_pLevelAndCamera)
        m_pLevelAndCamera->setNearestCameraShown(RememberedState::nearestCamera());
    m_bookmarks.setRemembered(true);
}

void QPrismoWindow::rememberOpened(const QString& fileName) {
    m_recentFiles = RememberedState::withRecentFile(m_recentFiles, fileName);
    if (m_remembersState) RememberedState::addRecentFile(fileName);
    updateRecentFilesMenu();
}

void QPrismoWindow::updateRecentFilesMenu() {
    // The entry that opened a file is still emitting its signal: deleted later.
    for (QAction* action : m_pRecentMenu->actions()) {
        m_pRecentMenu->removeAction(action);
        action->deleteLater();
    }
    for (int i = 0; i < m_recentFiles.size(); ++i) {
        const QString& path = m_recentFiles[i];
        // Numbered for the keyboard; && shows an ampersand of the name as itself.
        const QString name = QFileInfo(path).fileName().replace(QLatin1Char('&'), "&&");
        QAction* action =
            m_pRecentMenu->addAction(i < 9 ? QStringLiteral("&%1 %2").arg(i + 1).arg(name)
                                           : QStringLiteral("1&0 %1").arg(name));
        action->setData(path);
        action->setToolTip(path);
        action->setStatusTip(path);
        connect(action, &QAction::triggered, this, &QPrismoWindow::openRecentFile);
    }
    if (!m_recentFiles.isEmpty()) {
        m_pRecentMenu->addSeparator();
        QAction* clear = m_pRecentMenu->addAction(QStringLiteral("&Clear List"));
        connect(clear, &QAction::triggered, this, [this] {
            m_recentFiles.clear();
            if (m_remembersState) RememberedState::clearRecentFiles();
            updateRecentFilesMenu();
        });
    }
    m_pRecentMenu->setEnabled(!m_recentFiles.isEmpty());
}

void QPrismoWindow::closeEvent(QCloseEvent* event) {
    if (m_remembersState) RememberedState::setWindowGeometry(saveGeometry());
    QMainWindow::closeEvent(event);
}

namespace {
// The first local .lfs or .xml file among dragged URLs, or an empty string.
QString droppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls()) {
        const QString path = url.toLocalFile();
        if (path.endsWith(QLatin1String(".lfs"), Qt::CaseInsensitive) ||
            path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            return path;
    }
    return {};
}
} // namespace

void QPrismoWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void QPrismoWindow::dropEvent(QDropEvent* event) {
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // Opened once the drop has finished, so the drag source is not kept waiting
    // on a long load or an error box.
    QTimer::singleShot(0, this, [this, path] { openFile(path); });
}

const QString QPrismoWindow::lightFieldFilter = QStringLiteral("Light Field (*.lfs)");
const QString QPrismoWindow::sceneFilter = QStringLiteral("Multi Light Field (*.xml)");
const QString QPrismoWindow::openFilters =
    QStringLiteral("Light fields and scenes (*.lfs *.xml);;") + lightFieldFilter +
    QStringLiteral(";;") + sceneFilter + QStringLiteral(";;All files (*)");

QString QPrismoWindow::openDialogStartDir() const {
    if (!m_lastFolder.isEmpty() && QFileInfo(m_lastFolder).isDir()) return m_lastFolder;
    if (!m_shownFile.isEmpty() && QFileInfo(m_shownFile).absoluteDir().exists())
        return QFileInfo(m_shownFile).absolutePath();
    return workingDir().absolutePath();
}

void QPrismoWindow::openLightField() {
    const QString fileName = QFileDialog::getOpenFileName(this, QStringLiteral("Open Light Field"),
                                                          openDialogStartDir(), openFilters);
    if (fileName.isNull()) return;
    m_lastFolder = QFileInfo(fileName).absolutePath();
    if (m_remembersState) RememberedState::setLastFolder(m_lastFolder);
    openFile(fileName);
}

void QPrismoWindow::openRecentFile() {
    if (const auto* action = qobject_cast<QAction*>(sender())) openFile(action->data().toString());
}

void QPrismoWindow::reportError(const QString& title, const QString& text) {
    if (m_reportError) {
        m_reportError(title, text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    CentredOnWindow centred(&box, this);
    box.exec();
}

std::optional<QString> QPrismoWindow::loadScene(const QDomElement& root, bool withProgress,
                                                bool* cancelled) {
    *cancelled = false;
    // A large file shows its progress while it loads; the window repaints meanwhile.
    // The dialog ends with this function, before any box about the outcome opens.
    std::unique_ptr<QProgressDialog> progress;
    if (withProgress) {
        const QString name = QFileInfo(m_pendingFile).fileName();
        progress = std::make_unique<QProgressDialog>(QStringLiteral("Loading %1 ...").arg(name),
                                                     QStringLiteral("Cancel"), 0, 1000, this);
        progress->setWindowTitle(QStringLiteral("Open Light Field"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(500);
        progress->setAutoReset(false);
        progress->setValue(0);
    }
    QLightFieldRenderObject::loadProgress = [&](int64_t done, int64_t total) {
        if (!progress || total <= 0 || !isVisible()) return;
        // The end of reading is not shown: the dialog would only flash up.
        if (done < total) progress->setValue(int(1000 * done / total));
        // The dialog is window-modal: once it shows, only its Cancel button takes input.
        QCoreApplication::processEvents(progress->isVisible() ? QEventLoop::AllEvents
                                                              : QEventLoop::ExcludeUserInputEvents);
        m_pViewer->makeCurrent(); // painting may have released the context the load needs
        if (progress->wasCanceled()) throw LoadCancelled();
    };
    struct ResetProgress {
        ~ResetProgress() { QLightFieldRenderObject::loadProgress = nullptr; }
    } resetProgress;

    try {
        m_pViewer->setScene(root);
    } catch (const LoadCancelled&) {
        *cancelled = true;
        return QStringLiteral("cancelled");
    } catch (const std::bad_alloc&) {
        const QLightFieldRenderObject* object = m_pViewer->lightFieldObject();
        return notEnoughMemoryToLoad(object ? object->filePath : m_pendingFile);
    } catch (...) {
        return currentExceptionMessage();
    }
    return std::nullopt;
}

void QPrismoWindow::showNoScene() {
    m_pViewer->clearScene();
    m_pAnimMenu->setEnabled(false);
    m_shownDocument = QDomDocument();
    m_shownFile.clear();
    m_pGroundTruth->setScene(m_shownDocument, m_shownFile);
    m_bookmarks.setFile(QString());
    setWindowTitle(QStringLiteral("Orbicon"));
    if (m_pLevelAndCamera) m_pLevelAndCamera->listLevels();
    m_pViewer->update();
}

QString QPrismoWindow::loadFailureText(const QString& message) const {
    // The light field being loaded, checked for a cause a person can act on.
    const QLightFieldRenderObject* object = m_pViewer->lightFieldObject();
    const QString path = object ? object->filePath : m_pendingFile;
    const QString name = QFileInfo(path).fileName();
    if (const auto problem = lightFieldFileProblem(path))
        return QStringLiteral("Read error!\n%1: %2").arg(name, *problem);
    return QStringLiteral("%1\nwhile loading %2").arg(message, name);
}

bool QPrismoWindow::openFile(const QString& fileName) {
    // A drop or a timer may come while a load lets events through; one load at a time.
    if (!m_pendingFile.isEmpty()) return false;
    const QFileInfo info(fileName);
    SceneFile file(fileName);
    QString error;
    if (!file.read(&error)) {
        reportError(QStringLiteral("Read Error"), error);
        return false;
    }
    QDomElement root = file.document().documentElement();
    if (root.tagName().toLower() != QLatin1String("multilightfield"))
        reportError(QStringLiteral("Parse Error"),
                    QStringLiteral("Expected tag \"MultiLightField\""));

    // Problems found in the files' headers leave the shown scene untouched.
    for (const QString& path : file.lightFieldPaths()) {
        if (const auto problem = lightFieldFileProblem(path)) {
            reportError(
                QStringLiteral("Load Error"),
                QStringLiteral("Read error!\n%1: %2").arg(QFileInfo(path).fileName(), *problem));
            return false;
        }
    }

    // What the user set on the shown scene, put back with it should the new one fail.
    const int frame = m_pViewer->state().animation.frame;
    const std::array<double, 4> weights = m_pViewer->state().layers.weights;
    const bool proxyShown = m_pViewer->proxyShown();

    m_pendingFile = fileName;
    bool cancelled = false;
    const auto failure = loadScene(root, true, &cancelled);
    if (failure) {
        const QString text = cancelled ? QString() : loadFailureText(*failure);
        bool restored = false;
        if (!m_shownDocument.isNull()) {
            m_pendingFile = m_shownFile;
            bool ignored = false;
            restored = !loadScene(m_shownDocument.documentElement(), false, &ignored);
        }
        m_pendingFile.clear();
        if (restored) {
            m_pViewer->setProxyShown(proxyShown);
            m_pViewer->changeState([&](ViewerState& s) {
                s.animation.frame = frame;
                s.layers.weights = weights;
            });
        } else {
            showNoScene();
        }
        if (cancelled)
            statusBar()->showMessage(QStringLiteral("Loading %1 cancelled").arg(info.fileName()),
                                     5000);
        else
            reportError(QStringLiteral("Load Error"), text);
        return false;
    }
    m_pendingFile.clear();
    m_shownDocument = file.document();
    m_shownFile = info.absoluteFilePath();
    m_pGroundTruth->setScene(m_shownDocument, m_shownFile);
    m_bookmarks.setFile(m_shownFile);
    m_pAnimMenu->setEnabled(m_pViewer->state().scene == SceneKind::Animation);
    m_actions[Proxy]->setChecked(m_proxyChoice);
    m_pViewer->setProxyShown(m_proxyChoice);
    setWindowTitle(QStringLiteral("Orbicon - %1").arg(info.fileName()));
    if (m_pLevelAndCamera) m_pLevelAndCamera->listLevels();
    rememberOpened(m_shownFile);
    m_pViewer->update();
    // Opened, but the view would stay empty: say why.
    if (const auto warning = LoadedSceneChecks::nothingToDraw(*m_pViewer)) {
        statusBar()->showMessage(*warning);
        reportError(QStringLiteral("Nothing to Draw"), *warning);
    } else {
        statusBar()->clearMessage(); // an earlier file's warning
    }
    return true;
}

void QPrismoWindow::saveImage() {
    const QString shown =
        m_pViewer->lightFieldObject() ? m_pViewer->lightFieldObject()->fileName : QString();
    const QString fileName =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save Image ..."),
                                     workingDir().filePath(PictureNames::defaultName(shown)),
                                     QStringLiteral("Images (*.jpg *.png)"));
    QString error;
    if (!fileName.isEmpty() && !saveImageTo(fileName, &error))
        reportError(QStringLiteral("Save Error"),
                    QStringLiteral("The picture was not saved.\n%1").arg(error));
}

bool QPrismoWindow::saveImageTo(const QString& fileName, QString* error) {
    if (fileName.isEmpty()) return false;
    QString problem = PictureNames::saveProblem(fileName);
    if (problem.isEmpty()) {
        const auto failure = failureMessage([&] { savePicture(grabPicture(), fileName); });
        if (!failure) return true;
        problem = QStringLiteral("%1: %2").arg(QFileInfo(fileName).fileName(), *failure);
    }
    if (error) *error = problem;
    return false;
}

QImage QPrismoWindow::grabPicture() {
    return m_pViewer->grabPicture(m_saveOverlays);
}

void QPrismoWindow::viewProxy() {
    const bool show = m_actions[Proxy]->isChecked();
    m_proxyChoice = show;
    if (m_remembersState) RememberedState::setProxy(show);
    m_pViewer->setProxyShown(show);
    m_pViewer->updateGL();
}

void QPrismoWindow::setStereoMode(StereoMode mode) {
    m_actions[mode == StereoMode::Anaglyph ? StereoAnaglyph : StereoOff]->setChecked(true);
    m_pViewer->changeState([mode](ViewerState& s) { s.stereo = mode; });
}

void QPrismoWindow::setProxyShown(bool shown) {
    m_actions[Proxy]->setChecked(shown);
    m_pViewer->setProxyShown(shown);
    m_pViewer->update();
}

void QPrismoWindow::viewSetStereo(QAction* action) {
    // The new mode shows from the viewer's next repaint on.
    if (action == m_actions[StereoOff])
        m_pViewer->changeState([](ViewerState& s) { s.stereo = StereoMode::Mono; });
    else if (action == m_actions[StereoAnaglyph])
        m_pViewer->changeState([](ViewerState& s) { s.stereo = StereoMode::Anaglyph; });
    if (m_remembersState)
        RememberedState::setAnaglyph(m_pViewer->state().stereo == StereoMode::Anaglyph);
}

void QPrismoWindow::animStart() {
    m_actions[AnimStart]->setEnabled(false);
    m_actions[AnimStop]->setEnabled(true);
    m_actions[AnimStep]->setEnabled(false);
    m_animationTime.start();
    m_animationClock.start(0);
    m_pTimer->start();
    m_pViewer->changeState([](ViewerState& s) { s.animation.running = true; });
}

void QPrismoWindow::animStop() {
    m_actions[AnimStop]->setEnabled(false);
    m_actions[AnimStep]->setEnabled(true);
    m_actions[AnimStart]->setEnabled(true);
    m_pTimer->stop();
    m_pViewer->changeState([](ViewerState& s) { s.animation.running = false; });
}

void QPrismoWindow::helpAbout() {
    // No parent: the dialog lives only while it runs.
    QAboutBox box;
    box.exec();
}

void QPrismoWindow::initKeysAndStatus() {
    initMnemonics();
    initScreenAndKeyActions();
    initStatusBar();
}

void QPrismoWindow::initMnemonics() {
    // Mnemonics on the menus and items; "…" where an item opens a dialog.
    const struct {
        const char* menu;
        const char* title;
    } menuTitles[] = {{"File", "&File"},
                      {"View", "&View"},
                      {"Stereo", "&Stereo"},
                      {"Anim", "&Anim"},
                      {"Help", "&Help"}};
    for (const auto& m : menuTitles)
        if (QMenu* menu = menuBar()->findChild<QMenu*>(menuNamePrefix + QLatin1String(m.menu)))
            menu->setTitle(QString::fromUtf8(m.title));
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
    for (const auto& item : itemTexts)
        m_actions[size_t(item.index)]->setText(QString::fromUtf8(item.text));
    m_actions[OpenLightField]->setShortcuts(QKeySequence::Open);
    m_actions[SaveImage]->setShortcuts(QKeySequence::Save);
}

void QPrismoWindow::initScreenAndKeyActions() {
    // A fixed key, and the platform's own key for the command where that differs.
    const auto withKey = [](Qt::Key key, QKeySequence::StandardKey standard) {
        QList<QKeySequence> keys{QKeySequence(key)};
        for (const QKeySequence& k : QKeySequence::keyBindings(standard))
            if (!keys.contains(k)) keys << k;
        return keys;
    };
    QMenu* file = menuBar()->findChild<QMenu*>(menuNamePrefix + QStringLiteral("File"));
    QMenu* view = menuBar()->findChild<QMenu*>(menuNamePrefix + QStringLiteral("View"));
    QMenu* help = menuBar()->findChild<QMenu*>(menuNamePrefix + QStringLiteral("Help"));

    m_pScreenshotAction = new QAction(QStringLiteral("Quick S&creenshot"), this);
    m_pScreenshotAction->setShortcut(QKeySequence(Qt::Key_F12));
    if (file) {
        const QList<QAction*> items = file->actions();
        file->insertAction(items.value(items.indexOf(m_actions[SaveImage]) + 1),
                           m_pScreenshotAction);
    }
    connect(m_pScreenshotAction, &QAction::triggered, this, [this] { quickScreenshot(); });

    m_pFullScreenAction = new QAction(QStringLiteral("&Full Screen"), this);
    m_pFullScreenAction->setCheckable(true);
    m_pFullScreenAction->setShortcuts(withKey(Qt::Key_F11, QKeySequence::FullScreen));
    if (view) {
        view->addSeparator();
        view->addAction(m_pFullScreenAction);
    }
    connect(m_pFullScreenAction, &QAction::triggered, this, [this](bool on) {
        setWindowState(on ? windowState() | Qt::WindowFullScreen
                          : windowState() & ~Qt::WindowFullScreen);
    });

    m_pKeyOverviewAction = new QAction(QStringLiteral("&Keys and Mouse"), this);
    m_pKeyOverviewAction->setCheckable(true);
    QList<QKeySequence> overviewKeys = withKey(Qt::Key_H, QKeySequence::HelpContents);
    if (!overviewKeys.contains(QKeySequence(Qt::Key_F1))) overviewKeys << QKeySequence(Qt::Key_F1);
    m_pKeyOverviewAction->setShortcuts(overviewKeys);
    if (help) help->insertAction(m_actions[HelpAbout], m_pKeyOverviewAction);
    connect(m_pKeyOverviewAction, &QAction::toggled, this,
            [this](bool on) { m_pOverlays->showKeyOverview(on, menuBar()); });
}

void QPrismoWindow::initStatusBar() {
    QMenu* view = menuBar()->findChild<QMenu*>(menuNamePrefix + QStringLiteral("View"));
    m_pOverlays = new ViewerOverlays(m_pViewer);
    m_pStatusInfo = new QLabel(this);
    m_pStatusInfo->setObjectName(QStringLiteral("statusInfo"));
    // The account is cut short rather than setting the window's least width.
    m_pStatusInfo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addWidget(m_pStatusInfo, 1);
    m_pDepthOfField = new DepthOfFieldControls(view, statusBar(), m_pViewer);
    // With the other ways of drawing the view, above the separator before Full Screen.
    if (view) {
        const QList<QAction*> items = view->actions();
        const qsizetype fullScreen = items.indexOf(m_pFullScreenAction);
        if (fullScreen > 0) {
            view->removeAction(m_pDepthOfField->action());
            view->insertAction(items[fullScreen - 1], m_pDepthOfField->action());
        }
    }
    connect(m_pViewer, &ZymGLFrame::frameDrawn, this, &QPrismoWindow::updateStatus);
    connect(m_pViewer, &ZymGLFrame::frameTimed, this, &QPrismoWindow::updateStatus);
    updateStatus();
}

QString QPrismoWindow::statusText() const {
    const QLightFieldRenderObject* object = m_pViewer->lightFieldObject();
    const LightField* lf =
        object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    std::optional<StatusText::ShownLightField> shown;
    if (lf) {
        shown.emplace();
        shown->fileName = object->fileName;
        shown->cameraCount = int(lf->parameterization.cameraCount);
        if (!lf->imageSets.isEmpty())
            shown->imageSize = QSize(lf->imageSets.first()->width, lf->imageSets.first()->height);
        shown->lodCount = lf->parameterization.lodCount;
        shown->levelDrawn =
            object->levelDrawn() >= 0 ? object->levelDrawn() : m_pViewer->levelDrawn();
        shown->drawPath = drawPathText();
    }
    const StatusText::FrameTiming timing{m_pViewer->lastFrameMilliseconds(),
                                         m_pViewer->framesPerSecond(), m_pViewer->frameRateShown()};
    return StatusText::statusText(m_pViewer->state(), shown, timing,
                                  m_pViewer->refocusSamplesDone());
}

void QPrismoWindow::updateStatus() {
    // Runs after every paint: a text that stays as it is costs no relayout.
    if (const QString text = statusText(); text != m_pStatusInfo->text())
        m_pStatusInfo->setText(text);
    m_pDepthOfField->follow();
    m_pOverlays->setNothingShown(m_pViewer->renderObject() == nullptr);
}

QString QPrismoWindow::screenshotFolder() const {
    if (!m_screenshotFolder.isEmpty()) return m_screenshotFolder;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QDir::homePath() : pictures;
}

QString QPrismoWindow::quickScreenshot() {
    const QDir folder(screenshotFolder());
    const QString shown =
        m_pViewer->lightFieldObject() ? m_pViewer->lightFieldObject()->fileName : QString();
    const QString path = PictureNames::screenshotPath(folder, shown, QDateTime::currentDateTime());
    QString error;
    if (!QDir().mkpath(folder.absolutePath()) || !saveImageTo(path, &error)) {
        if (error.isEmpty()) error = QStringLiteral("cannot make the folder %1").arg(folder.path());
        statusBar()->showMessage(QStringLiteral("Screenshot not saved: %1").arg(error), 10000);
        return QString();
    }
    statusBar()->showMessage(QStringLiteral("Screenshot saved: %1").arg(path), 10000);
    return path;
}

void QPrismoWindow::keyPressEvent(QKeyEvent* event) {
    if (bookmarkKey(event)) return;
    // Escape closes the key overview, then leaves full screen.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_pKeyOverviewAction->isChecked()) {
            m_pKeyOverviewAction->setChecked(false);
            return;
        }
        if (isFullScreen()) {
            setWindowState(windowState() & ~Qt::WindowFullScreen);
            return;
        }
    }
    if (m_pGroundTruth->handleUnavailableKey(event)) return;
    QMainWindow::keyPressEvent(event);
}

void QPrismoWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && m_pFullScreenAction)
        m_pFullScreenAction->setChecked(isFullScreen());
    QMainWindow::changeEvent(event);
}
