/*
 * Reads and writes the viewer's remembered choices through short-lived QSettings objects that all
 * name the same store. Nothing is cached here, so a getter called after a setter sees the new
 * value. Window-wide choices have fixed keys, while poses and levels of detail sit under a key
 * derived from the file's path. The recent files are kept as one list, which is read, changed and
 * written back whole.
 */
#include "RememberedState.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

namespace {

// QSettings cannot be copied or moved: the object is built straight in the caller, so returning a
// named local would not compile.
QSettings settings() {
    return QSettings(QStringLiteral("Orbicon"), QStringLiteral("orbicon"));
}

const QString geometryKey = QStringLiteral("window/geometry");
const QString lastFolderKey = QStringLiteral("open/lastFolder");
const QString recentFilesKey = QStringLiteral("open/recentFiles");
const QString anaglyphKey = QStringLiteral("view/anaglyph");
const QString proxyKey = QStringLiteral("view/proxy");
const QString nearestCameraKey = QStringLiteral("view/nearestCamera");

// One group per file, named by a hash of its absolute path: a path holds
// characters that settings keys do not.
QString fileKey(const QString& path) {
    // Relative and absolute spellings of a path give the same key, but symbolic links are not
    // resolved. A file that is moved or renamed no longer finds its entries.
    const QByteArray hash = QCryptographicHash::hash(QFileInfo(path).absoluteFilePath().toUtf8(),
                                                     QCryptographicHash::Sha1);
    return QString::fromLatin1(hash.toHex());
}

// Slot 3 of a file gives "poses/", the 40 hex digits of its hash, then "/3".
QString bookmarkKey(const QString& path, int slot) {
    return QStringLiteral("poses/%1/%2").arg(fileKey(path)).arg(slot);
}

QString levelKey(const QString& path) {
    return QStringLiteral("levels/%1").arg(fileKey(path));
}

} // namespace

QByteArray RememberedState::windowGeometry() {
    return settings().value(geometryKey).toByteArray();
}

void RememberedState::setWindowGeometry(const QByteArray& geometry) {
    settings().setValue(geometryKey, geometry);
}

QString RememberedState::lastFolder() {
    return settings().value(lastFolderKey).toString();
}

void RememberedState::setLastFolder(const QString& folder) {
    settings().setValue(lastFolderKey, folder);
}

QStringList RememberedState::recentFiles() {
    // Cut on reading too, since the settings may hold a longer list than this class writes.
    QStringList files = settings().value(recentFilesKey).toStringList();
    return files.mid(0, recentFileCount);
}

void RememberedState::addRecentFile(const QString& path) {
    settings().setValue(recentFilesKey, withRecentFile(recentFiles(), path));
}

void RememberedState::removeRecentFile(const QString& path) {
    QStringList files = recentFiles();
    // Compared as it stands, without being made absolute: pass an entry as recentFiles() returns
    // it.
    files.removeAll(path);
    settings().setValue(recentFilesKey, files);
}

void RememberedState::clearRecentFiles() {
    settings().remove(recentFilesKey);
}

QStringList RememberedState::withRecentFile(QStringList files, const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Removed before it is prepended, so a path is listed once: opening b with a, b, c stored
    // gives b, a, c. A new path on a full list of ten pushes out the last.
    files.removeAll(absolute);
    files.prepend(absolute);
    return files.mid(0, recentFileCount);
}

bool RememberedState::anaglyph() {
    return settings().value(anaglyphKey, false).toBool();
}

void RememberedState::setAnaglyph(bool on) {
    settings().setValue(anaglyphKey, on);
}

bool RememberedState::proxy() {
    return settings().value(proxyKey, false).toBool();
}

void RememberedState::setProxy(bool on) {
    settings().setValue(proxyKey, on);
}

QString RememberedState::levelOfDetail(const QString& path) {
    return settings().value(levelKey(path)).toString();
}

void RememberedState::setLevelOfDetail(const QString& path, const QString& choice) {
    settings().setValue(levelKey(path), choice);
}

bool RememberedState::nearestCamera() {
    return settings().value(nearestCameraKey, false).toBool();
}

void RememberedState::setNearestCamera(bool shown) {
    settings().setValue(nearestCameraKey, shown);
}

QByteArray RememberedState::poseBookmark(const QString& path, int slot) {
    return settings().value(bookmarkKey(path, slot)).toByteArray();
}

void RememberedState::setPoseBookmark(const QString& path, int slot, const QByteArray& pose) {
    settings().setValue(bookmarkKey(path, slot), pose);
}
