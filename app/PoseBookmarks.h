#pragma once

#include "CameraPose.h"

#include <QHash>
#include <QString>

#include <optional>

// The poses stored under the keys 1 to 9 for the file shown: kept for the run,
// and in the user's settings (RememberedState) once setRemembered(true).
class PoseBookmarks {
public:
    static constexpr int kSlots = 9;

    // The file the bookmarks belong to; empty when nothing is shown.
    void setFile(const QString& path) { m_file = path; }
    const QString& file() const { return m_file; }
    void setRemembered(bool on) { m_remembered = on; }

    // False when no file is shown or the slot is not 1 to kSlots.
    bool store(int slot, const CameraPose& pose);
    std::optional<CameraPose> recall(int slot) const;

private:
    QString m_file;
    bool m_remembered = false;
    QHash<QString, CameraPose> m_stored; // by file and slot
};
