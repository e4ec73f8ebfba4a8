#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the viewer keeps between runs, in the user's settings (QSettings under
// "Orbicon"): window geometry, the folder last opened from, the recent files,
// the stereo, proxy and nearest camera choices, and the level of detail and pose
// bookmarks of each file.
class RememberedState {
public:
    static constexpr int recentFileCount = 10;

    static QByteArray windowGeometry();
    static void setWindowGeometry(const QByteArray& geometry);

    static QString lastFolder();
    static void setLastFolder(const QString& folder);

    // Most recent first, at most recentFileCount absolute paths.
    static QStringList recentFiles();
    static void addRecentFile(const QString& path);
    static void removeRecentFile(const QString& path);
    static void clearRecentFiles();
    // The list with `path` moved or added to the front and cut to recentFileCount.
    static QStringList withRecentFile(QStringList files, const QString& path);

    static bool anaglyph();
    static void setAnaglyph(bool on);
    static bool proxy();
    static void setProxy(bool on);
    // The level of detail chosen for the file at `path`, in LevelOfDetail's text
    // form; empty when none was made. Levels differ from file to file: a choice
    // holds for its own file only.
    static QString levelOfDetail(const QString& path);
    static void setLevelOfDetail(const QString& path, const QString& choice);
    static bool nearestCamera();
    static void setNearestCamera(bool shown);

    // A pose stored under `slot` for the file at `path` (CameraPose's JSON),
    // empty when none is.
    static QByteArray poseBookmark(const QString& path, int slot);
    static void setPoseBookmark(const QString& path, int slot, const QByteArray& pose);
};
