#pragma once

#include "ErrorReporter.h"
#include "PoseBookmarks.h"

#include <QObject>

class QAction;
class QKeyEvent;
class QMenu;
class QPrismoWidget;
class QStatusBar;
class QWidget;

// The main window's poses: View → Save Pose… and Load Pose… (the view's camera
// in the JSON that --camera-out writes), and the bookmark keys: Ctrl+1 … Ctrl+9
// store the view's pose for the file shown, 1 … 9 recall it.
class WindowPoses : public QObject {
    Q_OBJECT
public:
    // The items go at the end of `view` (none when null), their dialogs over
    // `window`; messages in `statusBar`, errors to `reportError`.
    WindowPoses(QWidget* window, QMenu* view, QStatusBar* statusBar, QPrismoWidget* viewer,
                ErrorReporter reportError);

    // Whether it worked; if not, `error` receives the file's name and the cause.
    bool savePoseTo(const QString& fileName, QString* error = nullptr);
    bool loadPoseFrom(const QString& fileName, QString* error = nullptr);
    QAction* savePoseAction() const { return m_save; }
    QAction* loadPoseAction() const { return m_load; }

    // Whether there was a pose to store or recall.
    bool storeBookmark(int slot);
    bool recallBookmark(int slot);
    // Handles the bookmark keys; whether `event` was one.
    bool bookmarkKey(QKeyEvent* event);
    // The bookmarks are kept per file shown, and in the user's settings once remembered.
    PoseBookmarks& bookmarks() { return m_bookmarks; }

private:
    // The file dialog, then errors in a box.
    void poseFileCommand(bool save);

    QWidget* m_window;
    QStatusBar* m_statusBar;
    QPrismoWidget* m_viewer;
    ErrorReporter m_reportError;
    PoseBookmarks m_bookmarks;
    QAction* m_save = nullptr;
    QAction* m_load = nullptr;
};
