#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// An output folder that appears whole or not at all: files go into a temporary
// folder beside it, which takes the folder's name in commit(). Without commit
// (an error, an exception) the temporary folder is removed. The folder must not
// exist yet or be empty, so nothing of the user's is replaced.
class ExportFolder {
public:
    // Throws QException with the cause (for the caller to name `path`) when it is a file, a folder
    // that is not empty, or its parent cannot take a new folder.
    explicit ExportFolder(const QString& path);

    // The temporary folder's path of a file in it ("images/0001.png"); its
    // subfolders are made by makePath.
    QString filePath(const QString& relative) const;
    void makePath(const QString& relative) const;
    // Moves the temporary folder into place; throws QException on failure.
    void commit();

    const QString& path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QTemporaryDir> m_temporary;
};
