#include "QPrismoWindow.h"

#include "ExceptionMessage.h"
#include "PictureNames.h"
#include "QAboutBox.h"
#include "QException.h"
#include "QGLApplication.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QRenderObject.h"
#include "ViewerOverlays.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDomDocument>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>

#include <exception>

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
    m_pTimer->setInterval(0);
    connect(m_pTimer, &QTimer::timeout, m_pViewer, &ZymGLFrame::timeOut);
    setCentralWidget(m_pViewer);
    initMenus(entries);
    initKeysAndStatus();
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
}

QDir QPrismoWindow::lightFieldStartDir(QDir workingDir) {
    // cd() only moves into an existing, readable directory.
    workingDir.cd(QStringLiteral("media"));
    workingDir.cd(QStringLiteral("lightfield"));
    return workingDir;
}

const QString QPrismoWindow::lightFieldFilter = QStringLiteral("Light Field (*.lfs)");
const QString QPrismoWindow::sceneFilter = QStringLiteral("Multi Light Field (*.xml)");

void QPrismoWindow::openLightField() {
    QString selectedFilter;
    const QString fileName = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open Light Field"), lightFieldStartDir(workingDir()).absolutePath(),
        sceneFilter + QStringLiteral(";;") + lightFieldFilter, &selectedFilter);
    if (fileName.isNull()) return;
    openFile(fileName, selectedFilter);
}

void QPrismoWindow::reportError(const QString& title, const QString& text) {
    if (m_reportError)
        m_reportError(title, text);
    else
        QMessageBox::warning(this, title, text);
}

bool QPrismoWindow::openFile(const QString& fileName, const QString& selectedFilter) {
    const QFileInfo info(fileName);
    QDomDocument document;
    if (selectedFilter == lightFieldFilter) {
        // Built node by node, so any character of the file's name stays a name.
        QDomElement root = document.createElement(QStringLiteral("MultiLightField"));
        document.appendChild(root);
        QDomElement shown = document.createElement(QStringLiteral("LightField"));
        shown.setAttribute(QStringLiteral("name"), info.baseName());
        root.appendChild(shown);
        QDomElement openGL = document.createElement(QStringLiteral("OpenGL"));
        QDomElement file = document.createElement(QStringLiteral("LightField"));
        file.setAttribute(QStringLiteral("name"), info.baseName());
        file.setAttribute(QStringLiteral("file"), info.fileName());
        openGL.appendChild(file);
        root.appendChild(openGL);
    } else {
        QFile file(fileName);
        QString message;
        int line = 0, column = 0;
        // A file that cannot be opened gives no data: it fails like a document that does not parse.
        const bool opened = file.open(QIODevice::ReadOnly);
        if (!opened) message = file.errorString();
        if (!opened || !document.setContent(&file, false, &message, &line, &column)) {
            reportError(QStringLiteral("Read Error"),
                        QStringLiteral("Parse Error in Line %1, Col %2\n%3\n in file %4")
                            .arg(line)
                            .arg(column)
                            .arg(message, fileName));
            return false;
        }
    }

    const QString directory = info.absolutePath();
    QDomElement root = document.documentElement();
    root.setAttribute(QStringLiteral("_path"), directory);
    QDomElement openGL = root.firstChildElement(QStringLiteral("OpenGL"));
    if (!openGL.isNull()) openGL.setAttribute(QStringLiteral("_path"), directory);
    if (root.tagName().toLower() != QLatin1String("multilightfield"))
        reportError(QStringLiteral("Parse Error"),
                    QStringLiteral("Expected tag \"MultiLightField\""));

    // A large file shows its progress while it loads; the window repaints meanwhile.
    QProgressDialog progress(QStringLiteral("Loading %1 ...").arg(info.fileName()), QString(), 0,
                             1000, this);
    progress.setWindowTitle(QStringLiteral("Open Light Field"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    QLightFieldRenderObject::loadProgress = [&](int64_t done, int64_t total) {
        if (total <= 0 || !isVisible()) return;
        progress.setValue(int(1000 * done / total));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_pViewer->makeCurrent(); // painting may have released the context the load needs
    };
    struct ResetProgress {
        ~ResetProgress() { QLightFieldRenderObject::loadProgress = nullptr; }
    } resetProgress;

    if (const auto failure = failureMessage([&] { m_pViewer->setScene(root); })) {
        reportError(QStringLiteral("Load Error"), *failure);
        return false;
    }
    m_pAnimMenu->setEnabled(m_pViewer->sceneMode == 2);
    m_actions[Proxy]->setChecked(false);
    setWindowTitle(QStringLiteral("Orbicon - %1").arg(info.fileName()));
    m_pViewer->update();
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
        QImageWriter writer(fileName);
        if (writer.write(m_pViewer->grabFrameBuffer(false))) return true;
        problem =
            QStringLiteral("%1: %2").arg(QFileInfo(fileName).fileName(), writer.errorString());
    }
    if (error) *error = problem;
    return false;
}

void QPrismoWindow::viewProxy() {
    const bool show = m_actions[Proxy]->isChecked();
    if (m_pViewer->renderObject) m_pViewer->renderObject->showProxy = show;
    m_pViewer->updateGL();
}

void QPrismoWindow::viewSetStereo(QAction* action) {
    // The new mode shows from the viewer's next repaint on.
    if (action == m_actions[StereoOff])
        m_pViewer->stereoMode = 0;
    else if (action == m_actions[StereoAnaglyph])
        m_pViewer->stereoMode = 1;
}

void QPrismoWindow::animStart() {
    m_actions[AnimStart]->setEnabled(false);
    m_actions[AnimStop]->setEnabled(true);
    m_actions[AnimStep]->setEnabled(false);
    m_pTimer->start();
    m_pViewer->animationRunning = true;
}

void QPrismoWindow::animStop() {
    m_actions[AnimStop]->setEnabled(false);
    m_actions[AnimStep]->setEnabled(true);
    m_actions[AnimStart]->setEnabled(true);
    m_pTimer->stop();
    m_pViewer->animationRunning = false;
}

void QPrismoWindow::helpAbout() {
    // No parent: the dialog lives only while it runs.
    QAboutBox box;
    box.exec();
}

void QPrismoWindow::initKeysAndStatus() {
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

    m_pOverlays = new ViewerOverlays(m_pViewer);
    m_pStatusInfo = new QLabel(this);
    m_pStatusInfo->setObjectName(QStringLiteral("statusInfo"));
    // The account is cut short rather than setting the window's least width.
    m_pStatusInfo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addWidget(m_pStatusInfo, 1);
    connect(m_pViewer, &ZymGLFrame::frameDrawn, this, &QPrismoWindow::updateStatus);
    updateStatus();
}

QString QPrismoWindow::statusText() const {
    QStringList parts;
    const QLightFieldRenderObject* object = m_pViewer->lightFieldObject();
    const LightField* lf =
        object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    if (lf) {
        parts << object->fileName
              << QStringLiteral("%1 cameras").arg(lf->parameterization.cameraCount);
        if (!lf->imageSets.isEmpty())
            parts << QStringLiteral("%1 × %2 px")
                         .arg(lf->imageSets.first()->width)
                         .arg(lf->imageSets.first()->height);
        if (lf->parameterization.lodCount > 0)
            parts << QStringLiteral("level %1/%2")
                         .arg(m_pViewer->levelDrawn())
                         .arg(lf->parameterization.lodCount - 1);
    } else {
        parts << QStringLiteral("No light field");
    }
    if (m_pViewer->lastFrameMilliseconds() > 0)
        parts << QStringLiteral("%1 ms").arg(m_pViewer->lastFrameMilliseconds(), 0, 'f', 1);
    if (m_pViewer->showFrameRate)
        parts << QStringLiteral("%1 fps").arg(m_pViewer->framesPerSecond(), 0, 'f', 1);
    return parts.join(QStringLiteral(" · "));
}

void QPrismoWindow::updateStatus() {
    m_pStatusInfo->setText(statusText());
    m_pOverlays->setNothingShown(m_pViewer->renderObject == nullptr);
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
    QMainWindow::keyPressEvent(event);
}

void QPrismoWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && m_pFullScreenAction)
        m_pFullScreenAction->setChecked(isFullScreen());
    QMainWindow::changeEvent(event);
}
