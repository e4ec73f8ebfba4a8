/*
 * Keeps camera poses by file and slot in a hash, and copies them to the settings as compact JSON
 * while remembering is on. Recall asks the hash first and turns to the settings on a miss; both
 * calls refuse until setFile has named a file.
 */
#include "PoseBookmarks.h"

#include "ExceptionMessage.h"
#include "RememberedState.h"

#include <QJsonDocument>

namespace {
QString key(const QString& file, int slot) {
    return file + QLatin1Char('\n') + QString::number(slot);
}
} // namespace

bool PoseBookmarks::store(int slot, const CameraPose& pose) {
    if (m_file.isEmpty() || slot < 1 || slot > kSlots) return false;
    m_stored.insert(key(m_file, slot), pose);
    if (m_remembered)
        RememberedState::setPoseBookmark(
            m_file, slot, QJsonDocument(pose.toJson()).toJson(QJsonDocument::Compact));
    return true;
}

std::optional<CameraPose> PoseBookmarks::recall(int slot) const {
    if (m_file.isEmpty() || slot < 1 || slot > kSlots) return std::nullopt;
    const auto stored = m_stored.constFind(key(m_file, slot));
    if (stored != m_stored.constEnd()) return *stored;
    if (!m_remembered) return std::nullopt;
    const QByteArray json = RememberedState::poseBookmark(m_file, slot);
    if (json.isEmpty()) return std::nullopt;
    // A setting that is no pose (edited by hand, an older version) counts as none.
    std::optional<CameraPose> pose;
    // The assignment happens only if fromJson returns, so a failure caught here leaves the pose
    // empty and its message is dropped.
    failureMessage([&] { pose = CameraPose::fromJson(QJsonDocument::fromJson(json).object()); });
    return pose;
}
