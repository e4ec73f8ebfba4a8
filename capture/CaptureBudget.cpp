/*
 * Compares the estimated size of a light field with the free space on the output's disk and words
 * the refusal. An unknown amount of free space counts as no problem, so only a known shortage
 * gives a message.
 */
#include "CaptureBudget.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace CaptureBudget {

std::optional<double> freeDiskBytes(const QString& outputPath) {
    // The folder itself may not exist yet, while the file system can only be queried through one
    // that does.
    QDir folder = QFileInfo(outputPath).absoluteDir();
    while (!folder.exists())
        if (!folder.cdUp()) return std::nullopt;
    const QStorageInfo storage(folder.absolutePath());
    if (!storage.isValid() || !storage.isReady()) return std::nullopt;
    return double(storage.bytesAvailable());
}

QString humanBytes(double bytes) {
    constexpr double kib = 1024, mib = kib * 1024, gib = mib * 1024;
    // Largest unit first, with inclusive limits: 1023 gives "1023 bytes", 1024 gives "1.0 KiB" and
    // 1610612736 gives "1.50 GiB".
    if (bytes >= gib) return QString::number(bytes / gib, 'f', 2) + QStringLiteral(" GiB");
    if (bytes >= mib) return QString::number(bytes / mib, 'f', 1) + QStringLiteral(" MiB");
    if (bytes >= kib) return QString::number(bytes / kib, 'f', 1) + QStringLiteral(" KiB");
    return QString::number(bytes, 'f', 0) + QStringLiteral(" bytes");
}

std::optional<QString> problem(double estimatedBytes, std::optional<double> freeDisk,
                               const QString& folder) {
    if (!freeDisk || estimatedBytes <= *freeDisk) return std::nullopt;
    // One call fills in all three values, so a folder name containing "%3" is not itself taken for
    // a placeholder.
    return QStringLiteral("the light field would take about %1, but %2 has %3 free; nothing was "
                          "traced (fewer --subdivisions, a smaller --size or fewer --sets make it "
                          "smaller)")
        .arg(humanBytes(estimatedBytes), folder, humanBytes(*freeDisk));
}

} // namespace CaptureBudget
