#include "SceneOpening.h"

#include "ExceptionMessage.h"
#include "LightFieldFileCheck.h"
#include "LoadCancelled.h"
#include "LoadedSceneChecks.h"
#include "LoadingDialog.h"
#include "QGLApplication.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QPrismoWidget.h"
#include "RememberedState.h"
#include "SceneFile.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMenu>
#include <QProgressDialog>
#include <QStatusBar>

#include <algorithm>
#include <array>
#include <memory>
#include <new>

namespace {
// The widest recent entry, in average characters: the name in the menu, the
// full path in its tips.
constexpr int kRecentNameWidth = 60;
constexpr int kRecentPathWidth = 160;
// How often a load lets events through (and updates its progress) between levels.
constexpr qint64 kEventIntervalMs = 20;
} // namespace

const QString SceneOpening::lightFieldFilter = QStringLiteral("Light Field (*.lfs)");
const QString SceneOpening::sceneFilter = QStringLiteral("Multi Light Field (*.xml)");
const QString SceneOpening::openFilters =
    QStringLiteral("Light fields and scenes (*.lfs *.xml);;") + lightFieldFilter +
    QStringLiteral(";;") + sceneFilter + QStringLiteral(";;All files (*)");

SceneOpening::SceneOpening(QMainWindow* window, QPrismoWidget* viewer, QMenu* recentMenu,
                           ErrorReporter reportError)
    : QObject(window), m_window(window), m_viewer(viewer), m_recentMenu(recentMenu),
      m_reportError(std::move(reportError)) {
    updateRecentFilesMenu();
    connect(m_recentMenu, &QMenu::aboutToShow, this, &SceneOpening::forgetVanishedRecentFiles);
}

void SceneOpening::restoreRemembered() {
    m_remembers = true;
    m_lastFolder = RememberedState::lastFolder();
    m_recentFiles = RememberedState::recentFiles();
    updateRecentFilesMenu();
}

void SceneOpening::rememberOpened(const QString& fileName) {
    m_recentFiles = RememberedState::withRecentFile(m_recentFiles, fileName);
    if (m_remembers) RememberedState::addRecentFile(fileName);
    updateRecentFilesMenu();
}

void SceneOpening::forgetVanishedRecentFiles() {
    QStringList gone;
    for (const QString& path : m_recentFiles)
        if (!QFileInfo::exists(path)) gone << path;
    if (gone.isEmpty()) return;
    for (const QString& path : gone) {
        m_recentFiles.removeAll(path);
        if (m_remembers) RememberedState::removeRecentFile(path);
    }
    updateRecentFilesMenu();
}

void SceneOpening::updateRecentFilesMenu() {
    // The entry that opened a file is still emitting its signal: deleted later.
    for (QAction* action : m_recentMenu->actions()) {
        m_recentMenu->removeAction(action);
        action->deleteLater();
    }
    for (int i = 0; i < m_recentFiles.size(); ++i) {
        const QString& path = m_recentFiles[i];
        // Numbered for the keyboard; && shows an ampersand of the name as itself.
        // A long name (or an entry edited into the settings) is cut in the
        // middle, so that it does not stretch the menu.
        const QFontMetrics metrics(m_recentMenu->font());
        const QString name = metrics
                                 .elidedText(QFileInfo(path).fileName(), Qt::ElideMiddle,
                                             kRecentNameWidth * metrics.averageCharWidth())
                                 .replace(QLatin1Char('&'), "&&");
        const QString tip = metrics.elidedText(path, Qt::ElideMiddle,
                                               kRecentPathWidth * metrics.averageCharWidth());
        QAction* action =
            m_recentMenu->addAction(i < 9 ? QStringLiteral("&%1 %2").arg(i + 1).arg(name)
                                          : QStringLiteral("1&0 %1").arg(name));
        action->setData(path);
        action->setToolTip(tip);
        action->setStatusTip(tip);
        connect(action, &QAction::triggered, this, [this, path] { openFile(path); });
    }
    if (!m_recentFiles.isEmpty()) {
        m_recentMenu->addSeparator();
        QAction* clear = m_recentMenu->addAction(QStringLiteral("&Clear List"));
        connect(clear, &QAction::triggered, this, [this] {
            m_recentFiles.clear();
            if (m_remembers) RememberedState::clearRecentFiles();
            updateRecentFilesMenu();
        });
    }
    m_recentMenu->setEnabled(!m_recentFiles.isEmpty());
}

namespace {

// The framework's working directory, or the current one when no application
// object of the framework exists.
QDir workingDir() {
    return QGLApplication::s_pApp ? QGLApplication::s_pApp->workingDir() : QDir::current();
}

} // namespace

QString SceneOpening::openDialogStartDir() const {
    if (!m_lastFolder.isEmpty() && QFileInfo(m_lastFolder).isDir()) return m_lastFolder;
    if (!m_shownFile.isEmpty() && QFileInfo(m_shownFile).absoluteDir().exists())
        return QFileInfo(m_shownFile).absolutePath();
    return workingDir().absolutePath();
}

void SceneOpening::openWithDialog() {
    const QString fileName = QFileDialog::getOpenFileName(
        m_window, QStringLiteral("Open Light Field"), openDialogStartDir(), openFilters);
    if (fileName.isNull()) return;
    m_lastFolder = QFileInfo(fileName).absolutePath();
    if (m_remembers) RememberedState::setLastFolder(m_lastFolder);
    openFile(fileName);
}

std::optional<QString> SceneOpening::loadScene(const QDomElement& root, bool withProgress,
                                               bool* cancelled) {
    *cancelled = false;
    // A large file shows its progress while it loads; the window repaints meanwhile.
    // The dialog ends with this function, before any box about the outcome opens.
    std::unique_ptr<QProgressDialog> progress;
    if (withProgress) {
        const QFileInfo file(m_pendingFile);
        progress = std::make_unique<QProgressDialog>(QString(), QStringLiteral("Cancel"), 0, 1000,
                                                     m_window);
        LoadingDialog::fit(*progress, QStringLiteral("Open Light Field"), file.fileName(),
                           m_pendingBytes);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(500);
        progress->setAutoReset(false);
        progress->setValue(0);
    }
    bool toldOfOrder = false;
    // Events are let through when a level has arrived (its picture is drawn
    // then) and otherwise every kEventIntervalMs: once a batch, a progress value
    // and two rounds of events (a modal dialog's setValue runs one) cost more
    // than the uploads of a large file's small batches.
    QElapsedTimer sinceEvents;
    int levelShown = -1;
    QLightFieldRenderObject::loadProgress = [&](int64_t done, int64_t total) {
        if (!progress || total <= 0 || !m_window->isVisible()) return;
        const QLightFieldRenderObject* arriving = m_viewer->lightFieldObject();
        const int level = arriving ? arriving->levelToldOf() : -1;
        // The last batch lets them through too: every level can be drawn now.
        const bool allIn =
            arriving && arriving->lightFieldData && arriving->lightFieldData->allCamerasLoaded();
        if (level == levelShown && !allIn && sinceEvents.isValid() &&
            sinceEvents.elapsed() < kEventIntervalMs)
            return;
        levelShown = level;
        sinceEvents.start();
        // Progressive display: the view draws each level once its cameras are in
        // (QLightFieldRenderObject::loadedLevel); a file whose coarsest level needs
        // cameras from all over it shows nothing until loaded, which is said here.
        if (!toldOfOrder) {
            const QLightFieldRenderObject* object = m_viewer->lightFieldObject();
            if (object && object->lightFieldData && !object->coarseCamerasFirst()) {
                toldOfOrder = true;
                m_window->statusBar()->showMessage(
                    QStringLiteral("%1: no picture until it is loaded: the coarsest level's "
                                   "cameras do not come first in the file")
                        .arg(QFileInfo(object->filePath).fileName()));
            }
        }
        // The end of reading is not shown: the dialog would only flash up.
        if (done < total) progress->setValue(int(1000 * done / total));
        // The dialog is window-modal: once it shows, only its Cancel button takes input.
        QCoreApplication::processEvents(progress->isVisible() ? QEventLoop::AllEvents
                                                              : QEventLoop::ExcludeUserInputEvents);
        m_viewer->makeCurrent(); // painting may have released the context the load needs
        if (progress->wasCanceled()) throw LoadCancelled();
    };
    struct ResetProgress {
        ~ResetProgress() { QLightFieldRenderObject::loadProgress = nullptr; }
    } resetProgress;

    try {
        m_viewer->setScene(root);
    } catch (const LoadCancelled&) {
        *cancelled = true;
        return QStringLiteral("cancelled");
    } catch (const std::bad_alloc&) {
        const QLightFieldRenderObject* object = m_viewer->lightFieldObject();
        return notEnoughMemoryToLoad(object ? object->filePath : m_pendingFile);
    } catch (...) {
        return currentExceptionMessage();
    }
    return std::nullopt;
}

void SceneOpening::showNoScene() {
    m_viewer->clearScene();
    m_shownDocument = QDomDocument();
    m_shownFile.clear();
    emit shown(m_shownDocument, m_shownFile);
    m_viewer->update();
}

QString SceneOpening::loadFailureText(const QString& message) const {
    // The light field being loaded, checked for a cause a person can act on.
    const QLightFieldRenderObject* object = m_viewer->lightFieldObject();
    const QString path = object ? object->filePath : m_pendingFile;
    const QString name = QFileInfo(path).fileName();
    if (const auto problem = lightFieldFileProblem(path))
        return QStringLiteral("%1: %2").arg(name, *problem);
    return QStringLiteral("%1\nwhile loading %2").arg(message, name);
}

bool SceneOpening::openFile(const QString& fileName) {
    // A drop or a timer may come while a load lets events through; one load at a time.
    if (!m_pendingFile.isEmpty()) return false;
    const QFileInfo info(fileName);
    if (!info.exists()) forgetVanishedRecentFiles();
    SceneFile file(fileName);
    QString error;
    if (!file.read(&error)) {
        m_reportError(QStringLiteral("Read Error"), error);
        return false;
    }
    QDomElement root = file.document().documentElement();
    if (root.tagName().toLower() != QLatin1String("multilightfield"))
        m_reportError(QStringLiteral("Parse Error"),
                      QStringLiteral("Expected tag \"MultiLightField\""));

    // Problems found in the files' headers leave the shown scene untouched.
    for (const QString& path : file.lightFieldPaths()) {
        if (const auto problem = lightFieldFileProblem(path)) {
            m_reportError(QStringLiteral("Load Error"),
                          QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), *problem));
            return false;
        }
    }

    // What the user set on the shown scene, put back with it should the new one fail.
    const int frame = m_viewer->state().animation.frame;
    const std::array<double, 4> weights = m_viewer->state().layers.weights;
    const bool proxyShown = m_viewer->proxyShown();

    m_pendingFile = fileName;
    m_pendingBytes = 0;
    for (const QString& path : file.lightFieldPaths())
        m_pendingBytes += QFileInfo(path).size();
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
            m_viewer->setProxyShown(proxyShown);
            m_viewer->changeState([&](ViewerState& s) {
                s.animation.frame = frame;
                s.layers.weights = weights;
            });
        } else {
            showNoScene();
        }
        if (cancelled)
            m_window->statusBar()->showMessage(
                QStringLiteral("Loading %1 cancelled").arg(info.fileName()), 5000);
        else
            m_reportError(QStringLiteral("Load Error"), text);
        return false;
    }
    m_pendingFile.clear();
    m_shownDocument = file.document();
    m_shownFile = info.absoluteFilePath();
    emit shown(m_shownDocument, m_shownFile);
    rememberOpened(m_shownFile);
    m_viewer->update();
    // Opened, but the view would stay empty: say why.
    if (const auto warning = LoadedSceneChecks::nothingToDraw(*m_viewer)) {
        m_window->statusBar()->showMessage(*warning);
        m_reportError(QStringLiteral("Nothing to Draw"), *warning);
    } else {
        m_window->statusBar()->clearMessage(); // an earlier file's warning
    }
    return true;
}

bool SceneOpening::reload() {
    if (m_shownFile.isEmpty()) return false;
    const QString file = m_shownFile;
    return openFile(file);
}

void SceneOpening::closeFile() {
    if (!m_pendingFile.isEmpty() || m_shownFile.isEmpty()) return;
    showNoScene();
    m_window->statusBar()->clearMessage();
}

namespace {

// File manager order: case-insensitive, with runs of digits compared as numbers
// (a2 before a10), whatever collation the locale offers.
bool listedBefore(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Leading zeros aside, the longer run is the larger number.
            const QString na = a.mid(i, ei - i), nb = b.mid(j, ej - j);
            const auto trimmed = [](const QString& n) {
                qsizetype k = 0;
                while (k + 1 < n.size() && n[k] == QLatin1Char('0'))
                    ++k;
                return n.mid(k);
            };
            const QString ta = trimmed(na), tb = trimmed(nb);
            if (ta.size() != tb.size()) return ta.size() < tb.size();
            if (ta != tb) return ta < tb;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toLower(), cb = b[j].toLower();
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;
}

} // namespace

QString SceneOpening::neighbourInFolder(const QString& file, int step) {
    const QFileInfo shown(file);
    const QDir folder = shown.absoluteDir();
    const QStringList lightFields =
        folder.entryList({QStringLiteral("*.lfs"), QStringLiteral("*.LFS")}, QDir::Files);
    QStringList names = lightFields;
    for (const QString& scene :
         folder.entryList({QStringLiteral("*.xml"), QStringLiteral("*.XML")}, QDir::Files)) {
        const QString base = QFileInfo(scene).completeBaseName();
        const bool described = std::any_of(lightFields.begin(), lightFields.end(), [&](auto& lf) {
            return QFileInfo(lf).completeBaseName() == base;
        });
        if (!described) names << scene;
    }
    names.removeDuplicates();
    std::sort(names.begin(), names.end(), listedBefore);
    // The shown file may be a scene document described by a light field beside it.
    qsizetype at = names.indexOf(shown.fileName());
    if (at < 0) {
        names << shown.fileName();
        std::sort(names.begin(), names.end(), listedBefore);
        at = names.indexOf(shown.fileName());
    }
    const qsizetype next = at + step;
    if (next < 0 || next >= names.size()) return QString();
    return folder.filePath(names[next]);
}

bool SceneOpening::openNeighbour(int step) {
    if (m_shownFile.isEmpty()) return false;
    const QString next = neighbourInFolder(m_shownFile, step);
    if (next.isEmpty()) {
        m_window->statusBar()->showMessage(
            QStringLiteral("%1 is the %2 light field in its folder")
                .arg(QFileInfo(m_shownFile).fileName(),
                     step < 0 ? QStringLiteral("first") : QStringLiteral("last")),
            4000);
        return false;
    }
    return openFile(next);
}
