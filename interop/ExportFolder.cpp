/*
 * Collects an export in a temporary folder and renames it to its final name at the end. The
 * constructor makes all its checks before any file is written, callers then place files by
 * filePath() and makePath(), and commit() comes last.
 */
#include "ExportFolder.h"

#include "QException.h"

#include <QDir>
#include <QFileInfo>

ExportFolder::ExportFolder(const QString& path) : m_path(QFileInfo(path).absoluteFilePath()) {
    const QFileInfo info(m_path);
    if (info.exists() && !info.isDir())
        throw QException(QStringLiteral("is a file, not a folder to export into"));
    // Hidden and system entries count too, so a folder that merely looks empty is refused.
    if (info.isDir() && !QDir(m_path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot |
                                              QDir::Hidden | QDir::System))
        throw QException(QStringLiteral("the folder is not empty (export writes a new folder)"));
    const QString parent = info.absolutePath();
    if (!QFileInfo(parent).isDir())
        throw QException(QStringLiteral("the folder it goes into is not there"));
    // Placed in the same parent so that commit() can rename it instead of copying. An export to
    // "out" is gathered in ".out.partial-" plus six random characters.
    m_temporary = std::make_unique<QTemporaryDir>(
        QDir(parent).filePath(QStringLiteral(".%1.partial-XXXXXX").arg(info.fileName())));
    if (!m_temporary->isValid())
        throw QException(
            QStringLiteral("cannot make a folder beside it (%1)").arg(m_temporary->errorString()));
}

QString ExportFolder::filePath(const QString& relative) const {
    return QDir(m_temporary->path()).filePath(relative);
}

void ExportFolder::makePath(const QString& relative) const {
    if (!QDir(m_temporary->path()).mkpath(relative))
        throw QException(QStringLiteral("%1: cannot make the folder %2")
                             .arg(QDir::toNativeSeparators(m_path), relative));
}

void ExportFolder::commit() {
    // An empty folder of that name (checked at the start) gives way.
    if (QFileInfo(m_path).isDir()) QDir().rmdir(m_path);
    if (!QDir().rename(m_temporary->path(), m_path))
        throw QException(QStringLiteral("%1: cannot move the finished export into place")
                             .arg(QDir::toNativeSeparators(m_path)));
    // Only after the rename has succeeded; until then the destructor still removes the temporary
    // folder.
    m_temporary->setAutoRemove(false);
}
