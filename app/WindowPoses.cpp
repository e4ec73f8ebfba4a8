// The main window's poses: View -> Save Pose... and Load Pose..., and the
// bookmark keys.
#include "QPrismoWindow.h"

#include "CameraView.h"
#include "ExceptionMessage.h"
#include "QGLApplication.h"
#include "RegularFileOpen.h"
#include "SafeFileWrite.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace {

constexpr qint64 kMaxPoseBytes = 1 << 20;
const QString poseFilter = QStringLiteral("Camera pose (*.json)");

QString poseDialogDir() {
    return QGLApplication::s_pApp ? QGLApplication::s_pApp->workingDir().absolutePath()
                                  : QDir::currentPath();
}

} // namespace

void QPrismoWindow::initPoseActions() {
    QMenu* view = menuBar()->findChild<QMenu*>(QStringLiteral("menu_View"));
    m_pSavePoseAction = new QAction(QString::fromUtf8("Save Pos&e…"), this);
    m_pLoadPoseAction = new QAction(QString::fromUtf8("L&oad Pose…"), this);
    if (view) {
        view->addSeparator();
        view->addAction(m_pSavePoseAction);
        view->addAction(m_pLoadPoseAction);
    }
    connect(m_pSavePoseAction, &QAction::triggered, this, [this] { poseFileCommand(true); });
    connect(m_pLoadPoseAction, &QAction::triggered, this, [this] { poseFileCommand(false); });
}

bool QPrismoWindow::savePoseTo(const QString& fileName, QString* error) {
    const auto failure =
        failureMessage([&] { writeFileSafely(fileName, m_pViewer->cameraView().toJson()); });
    if (failure && error)
        *error = QStringLiteral("%1: %2").arg(QFileInfo(fileName).fileName(), *failure);
    return !failure;
}

bool QPrismoWindow::loadPoseFrom(const QString& fileName, QString* error) {
    const auto failure = failureMessage([&] {
        const CameraView read = CameraView::fromJson(
            readSmallRegularFile(fileName, kMaxPoseBytes, QStringLiteral("a pose")));
        m_pViewer->changeState([&](ViewerState& s) { s.camera.setPose(s.camera.poseOf(read)); });
    });
    if (failure && error)
        *error = QStringLiteral("%1: %2").arg(QFileInfo(fileName).fileName(), *failure);
    return !failure;
}

void QPrismoWindow::poseFileCommand(bool save) {
    const QString fileName = save ? QFileDialog::getSaveFileName(this, QStringLiteral("Save Pose"),
                                                                 poseDialogDir(), poseFilter)
                                  : QFileDialog::getOpenFileName(this, QStringLiteral("Load Pose"),
                                                                 poseDialogDir(), poseFilter);
    QString error;
    if (fileName.isEmpty() ||
        (save ? savePoseTo(fileName, &error) : loadPoseFrom(fileName, &error)))
        return;
    reportError(save ? QStringLiteral("Save Error") : QStringLiteral("Load Error"),
                QStringLiteral("The pose was not %1.\n%2")
                    .arg(save ? QStringLiteral("saved") : QStringLiteral("loaded"), error));
}

bool QPrismoWindow::storeBookmark(int slot) {
    const bool stored = m_bookmarks.store(slot, m_pViewer->state().camera.pose());
    if (stored) statusBar()->showMessage(QStringLiteral("Pose %1 stored").arg(slot), 3000);
    return stored;
}

bool QPrismoWindow::recallBookmark(int slot) {
    const std::optional<CameraPose> pose = m_bookmarks.recall(slot);
    if (!pose) {
        if (!m_bookmarks.file().isEmpty())
            statusBar()->showMessage(
                QStringLiteral("No pose stored under %1 (Ctrl+%1 stores one)").arg(slot), 3000);
        return false;
    }
    m_pViewer->changeState([&](ViewerState& s) { s.camera.setPose(*pose); });
    statusBar()->showMessage(QStringLiteral("Pose %1").arg(slot), 3000);
    return true;
}

bool QPrismoWindow::bookmarkKey(QKeyEvent* event) {
    if (event->key() < Qt::Key_1 || event->key() > Qt::Key_9) return false;
    const int slot = event->key() - Qt::Key_0;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier)
        storeBookmark(slot);
    else if (modifiers == Qt::NoModifier)
        recallBookmark(slot);
    else
        return false;
    return true;
}
