#include "CaptureBudget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <sys/resource.h>

namespace CaptureBudget {

std::optional<double> freeDiskBytes(const QString& outputPath) {
    QDir folder = QFileInfo(outputPath).absoluteDir();
    while (!folder.exists())
        if (!folder.cdUp()) return std::nullopt;
    const QStorageInfo storage(folder.absolutePath());
    if (!storage.isValid() || !storage.isReady()) return std::nullopt;
    return double(storage.bytesAvailable());
}

std::optional<double> availableMemoryBytes() {
    std::optional<double> available;
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        double memory = -1, swap = 0;
        // Read as a small text file, line by line ("MemAvailable:  123 kB").
        for (const QByteArray& line : meminfo.read(1 << 16).split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 2) continue;
            const double kib = fields[1].toDouble();
            if (fields[0] == "MemAvailable:") memory = kib * 1024;
            if (fields[0] == "SwapFree:") swap = kib * 1024;
        }
        if (memory >= 0) available = memory + swap;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const double space = double(limit.rlim_cur);
        if (!available || space < *available) available = space;
    }
    return available;
}

QString humanBytes(double bytes) {
    constexpr double kib = 1024, mib = kib * 1024, gib = mib * 1024;
    if (bytes >= gib) return QString::number(bytes / gib, 'f', 2) + QStringLiteral(" GiB");
    if (bytes >= mib) return QString::number(bytes / mib, 'f', 1) + QStringLiteral(" MiB");
    if (bytes >= kib) return QString::number(bytes / kib, 'f', 1) + QStringLiteral(" KiB");
    return QString::number(bytes, 'f', 0) + QStringLiteral(" bytes");
}

std::optional<QString> problem(double estimatedBytes, std::optional<double> freeDisk,
                               std::optional<double> freeMemory, const QString& folder) {
    QStringList short_;
    if (freeDisk && estimatedBytes > *freeDisk)
        short_ << QStringLiteral("%1 has %2 free").arg(folder, humanBytes(*freeDisk));
    if (freeMemory && estimatedBytes > *freeMemory)
        short_ << QStringLiteral("only %1 of memory is available (the light field is built in "
                                 "memory before it is written)")
                      .arg(humanBytes(*freeMemory));
    if (short_.isEmpty()) return std::nullopt;
    return QStringLiteral("the light field would take about %1, but %2; nothing was traced "
                          "(fewer --subdivisions, a smaller --size or fewer --sets make it "
                          "smaller)")
        .arg(humanBytes(estimatedBytes), short_.join(QStringLiteral(", and ")));
}

} // namespace CaptureBudget
