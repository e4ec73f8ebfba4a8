/*
 * Saves and loads a viewer's camera pose as JSON, and keeps numbered poses that the digit keys
 * store and recall. The menu items go through poseFileCommand(), which asks for a name, calls
 * savePoseTo() or loadPoseFrom() and reports a failure; those two can also be called directly and
 * answer with a bool and an error text. Loading and recalling both go through the viewer's
 * changeState() and set just the camera's pose there.
 */
#include "WindowPoses.h"

#include "CameraView.h"
#include "ExceptionMessage.h"
#include "QGLApplication.h"
#include "QPrismoWidget.h"
#include "RegularFileOpen.h"
#include "SafeFileWrite.h"
#include "SaveDialog.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QStatusBar>

namespace {

// 1 << 20 is 1,048,576 bytes, the limit handed to the reader when a pose is loaded.
constexpr qint64 kMaxPoseBytes = 1 << 20;
const QString poseFilter = QStringLiteral("Camera pose (*.json)");

// Without an application object the process's current directory serves instead.
QString poseDialogDir() {
    return QGLApplication::s_pApp ? QGLApplication::s_pApp->workingDir().absolutePath()
                                  : QDir::currentPath();
}

} // namespace

WindowPoses::WindowPoses(QWidget* window, QMenu* view, QStatusBar* statusBar, QPrismoWidget* viewer,
                         ErrorReporter reportError)
    : QObject(window), m_window(window), m_statusBar(statusBar), m_viewer(viewer),
      m_reportError(std::move(reportError)) {
    // The actions belong to the window, so they exist and can be triggered even when `view` is
    // null.
    m_save = new QAction(QString::fromUtf8("Save Pos&e…"), window);
    m_load = new QAction(QString::fromUtf8("L&oad Pose…"), window);
    if (view) {
        view->addSeparator();
        view->addAction(m_save);
        view->addAction(m_load);
    }
    connect(m_save, &QAction::triggered, this, [this] { poseFileCommand(true); });
    connect(m_load, &QAction::triggered, this, [this] { poseFileCommand(false); });
}

bool WindowPoses::savePoseTo(const QString& fileName, QString* error) {
    // A failure arrives here as a text and not as an exception; no text means that the pose was
    // written.
    const auto failure =
        failureMessage([&] { writeFileSafely(fileName, m_viewer->cameraView().toJson()); });
    if (failure && error)
        *error = QStringLiteral("%1: %2").arg(QFileInfo(fileName).fileName(), *failure);
    return !failure;
}

bool WindowPoses::loadPoseFrom(const QString& fileName, QString* error) {
    const auto failure = failureMessage([&] {
        // Reading and parsing come before changeState(), so a file that fails in either leaves the
        // view as it was.
        const CameraView read = CameraView::fromCameraOrPoseJson(
            readSmallRegularFile(fileName, kMaxPoseBytes, QStringLiteral("a pose")));
        // The viewer's present camera converts what was read into a pose of its own through
        // poseOf() before taking it.
        m_viewer->changeState([&](ViewerState& s) { s.camera.setPose(s.camera.poseOf(read)); });
    });
    if (failure && error)
        *error = QStringLiteral("%1: %2").arg(QFileInfo(fileName).fileName(), *failure);
    return !failure;
}

void WindowPoses::poseFileCommand(bool save) {
    const QString fileName =
        save ? SaveDialog::askFileName(m_window, QStringLiteral("Save Pose"),
                                       QDir(poseDialogDir()).filePath(QStringLiteral("pose.json")),
                                       {poseFilter})
             : QFileDialog::getOpenFileName(m_window, QStringLiteral("Load Pose"), poseDialogDir(),
                                            poseFilter);
    QString error;
    // No name chosen ends the command without a message. Otherwise just one of the two functions
    // runs, and `error` is filled if it fails.
    if (fileName.isEmpty() ||
        (save ? savePoseTo(fileName, &error) : loadPoseFrom(fileName, &error)))
        return;
    m_reportError(save ? QStringLiteral("Save Error") : QStringLiteral("Load Error"),
                  QStringLiteral("The pose was not %1.\n%2")
                      .arg(save ? QStringLiteral("saved") : QStringLiteral("loaded"), error));
}

bool WindowPoses::storeBookmark(int slot) {
    const bool stored = m_bookmarks.store(slot, m_viewer->state().camera.pose());
    if (stored) m_statusBar->showMessage(QStringLiteral("Pose %1 stored").arg(slot), 3000);
    return stored;
}

bool WindowPoses::recallBookmark(int slot) {
    const std::optional<CameraPose> pose = m_bookmarks.recall(slot);
    if (!pose) {
        // The hint appears only when the bookmarks have a file to belong to. Both %1 are replaced
        // by the slot: "No pose stored under 4 (Ctrl+4 stores one)".
        if (!m_bookmarks.file().isEmpty())
            m_statusBar->showMessage(
                QStringLiteral("No pose stored under %1 (Ctrl+%1 stores one)").arg(slot), 3000);
        return false;
    }
    m_viewer->changeState([&](ViewerState& s) { s.camera.setPose(*pose); });
    m_statusBar->showMessage(QStringLiteral("Pose %1").arg(slot), 3000);
    return true;
}

bool WindowPoses::bookmarkKey(QKeyEvent* event) {
    // The digit key codes are consecutive, so Key_4 gives slot 4. Zero is not a slot.
    if (event->key() < Qt::Key_1 || event->key() > Qt::Key_9) return false;
    const int slot = event->key() - Qt::Key_0;
    // Digits on the number pad count like those in the top row.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // The result tells whether the key was a bookmark key, not whether a pose was stored or
    // recalled: 4 on an empty slot still returns true, while Alt+4 returns false.
    if (modifiers == Qt::ControlModifier)
        storeBookmark(slot);
    else if (modifiers == Qt::NoModifier)
        recallBookmark(slot);
    else
        return false;
    return true;
}
