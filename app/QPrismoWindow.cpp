#include "QPrismoWindow.h"

#include "ExceptionMessage.h"
#include "QAboutBox.h"
#include "QException.h"
#include "QGLApplication.h"
#include "QLightFieldRenderObject.h"
#include "QRenderObject.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDomDocument>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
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
    m_pTimer->setTimerType(Qt::PreciseTimer);
    m_pTimer->setInterval(m_animationClock.intervalMs());
    connect(m_pTimer, &QTimer::timeout, this, &QPrismoWindow::animTick);
    setCentralWidget(m_pViewer);
    initMenus(entries);
    initAnimationControls();
}

void QPrismoWindow::initAnimationControls() {
    // Forward and Reverse show the direction played.
    auto* direction = new QActionGroup(this);
    for (QAction* a : {m_actions[AnimForward], m_actions[AnimReverse]}) {
        a->setCheckable(true);
        direction->addAction(a);
    }
    m_actions[AnimForward]->setChecked(m_pViewer->frameStep >= 0);
    m_actions[AnimReverse]->setChecked(m_pViewer->frameStep < 0);

    m_pAnimMenu->addSeparator();
    m_pRateMenu = m_pAnimMenu->addMenu(QStringLiteral("&Rate"));
    m_pRateMenu->setObjectName(menuNamePrefix + QStringLiteral("Rate"));
    m_pRateGroup = new QActionGroup(this);
    for (const int rate : {6, 12, 24, 30, 60}) {
        QAction* a = m_pRateMenu->addAction(QStringLiteral("%1 per second").arg(rate));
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
    const QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("Save Image ..."),
                                                          workingDir().absolutePath(),
                                                          QStringLiteral("Images (*.jpg *.png)"));
    // A failed save shows no box; it is noted on the warning output.
    if (!fileName.isEmpty() && !saveImageTo(fileName))
        qWarning("Save Image: could not write %s", qPrintable(fileName));
}

bool QPrismoWindow::saveImageTo(const QString& fileName) {
    if (fileName.isEmpty()) return false;
    return grabPicture().save(fileName);
}

QImage QPrismoWindow::grabPicture() {
    // The sliders are controls, not part of the scene: saved pictures leave them out.
    const bool shown = m_pViewer->showOverlays;
    m_pViewer->showOverlays = m_saveOverlays;
    const QImage image = m_pViewer->grabFrameBuffer(false);
    m_pViewer->showOverlays = shown;
    return image;
}

void QPrismoWindow::viewProxy() {
    const bool show = m_actions[Proxy]->isChecked();
    if (m_pViewer->renderObject) m_pViewer->renderObject->showProxy = show;
    m_pViewer->updateGL();
}

void QPrismoWindow::setStereoMode(int mode) {
    m_actions[mode == 1 ? StereoAnaglyph : StereoOff]->setChecked(true);
    m_pViewer->stereoMode = mode == 1 ? 1 : 0;
    m_pViewer->update();
}

void QPrismoWindow::setProxyShown(bool shown) {
    m_actions[Proxy]->setChecked(shown);
    if (m_pViewer->renderObject) m_pViewer->renderObject->showProxy = shown;
    m_pViewer->update();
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
    m_animationTime.start();
    m_animationClock.start(0);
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
