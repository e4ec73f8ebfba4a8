#pragma once

#include "ErrorReporter.h"

#include <QDomDocument>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QDomElement;
class QMainWindow;
class QMenu;
class QPrismoWidget;

// Opening files in the main window: a light field or a scene document,
// whichever the file is (see SceneFile), with progress and a Cancel button for
// large files; the open dialog, the recent files and the folder last opened from.
class SceneOpening : public QObject {
    Q_OBJECT
public:
    static const QString lightFieldFilter;
    static const QString sceneFilter;
    static const QString openFilters; // all of the open dialog's, the first preselected

    // Dialogs and progress over `window`, messages in its status bar, the recent
    // files listed in `recentMenu`, problems to `reportError`.
    SceneOpening(QMainWindow* window, QPrismoWidget* viewer, QMenu* recentMenu,
                 ErrorReporter reportError);

    // Every light field the file names is checked first, and a load that fails or
    // is cancelled puts the previous scene back, so the title and the view keep
    // agreeing. Problems are reported; returns whether the new scene is shown.
    bool openFile(const QString& fileName);
    // File → Open Light Field…: the dialog, then openFile().
    void openWithDialog();

    // F5: opens the shown file again, as it now is on disk.
    bool reload();
    // Ctrl+W: shows no scene.
    void closeFile();
    // Page Up (-1) and Page Down (+1): the light field before or after the shown
    // one in its folder, in the order a file manager lists them (see
    // neighbourInFolder); at either end the status bar says so.
    bool openNeighbour(int step);
    // The light field `step` places from `file` among the .lfs files of its
    // folder and the .xml files without an .lfs of their base name, by name
    // with numbers in numeric order; empty past either end.
    static QString neighbourInFolder(const QString& file, int step);
    QString shownFile() const { return m_shownFile; }

    // Where the open dialog starts: the folder last opened from, else the open
    // file's folder, else the working directory.
    QString openDialogStartDir() const;
    QStringList recentFiles() const { return m_recentFiles; }
    // Reads the last folder and recent files and from then on keeps them up to date.
    void restoreRemembered();

signals:
    // The scene shown changed: `document` (null for none) read from `file` (absolute).
    void shown(const QDomDocument& document, const QString& file);

private:
    // Sets the scene; the failure's message, if any. `cancelled` tells whether the
    // user cancelled the load.
    std::optional<QString> loadScene(const QDomElement& root, bool withProgress, bool* cancelled);
    void showNoScene();
    QString loadFailureText(const QString& message) const;
    void rememberOpened(const QString& fileName);
    void updateRecentFilesMenu();
    // Drops the recent files that are gone (moved or deleted since).
    void forgetVanishedRecentFiles();

    QMainWindow* m_window;
    QPrismoWidget* m_viewer;
    QMenu* m_recentMenu;
    ErrorReporter m_reportError;
    QDomDocument m_shownDocument; // the scene shown, null when none
    QString m_shownFile;
    QString m_pendingFile;      // the file being loaded
    int64_t m_pendingBytes = 0; // the size of its light fields, for the progress dialog
    QStringList m_recentFiles;
    QString m_lastFolder;
    bool m_remembers = false;
};
