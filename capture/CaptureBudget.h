#pragma once

#include <QString>

#include <optional>

// Whether a capture of a given size fits before any of it is traced: lfkit make
// builds the whole light field in memory and then writes it, so it needs about
// its size both in memory and on the output's disk.
namespace CaptureBudget {

// Bytes free to this user on the file system of `outputPath`'s folder (or of
// its nearest existing parent); nothing when that cannot be told.
std::optional<double> freeDiskBytes(const QString& outputPath);

// Bytes of memory the process can still take: what the system reports as
// available (MemAvailable, with free swap), lowered by an address-space limit;
// nothing when that cannot be told.
std::optional<double> availableMemoryBytes();

// Why `estimatedBytes` does not fit (both figures, in GiB/MiB), or nothing.
// `folder` names the output's folder in the message.
std::optional<QString> problem(double estimatedBytes, std::optional<double> freeDisk,
                               std::optional<double> freeMemory, const QString& folder);

// "1.5 GiB", "3.2 MiB", "12 bytes".
QString humanBytes(double bytes);

} // namespace CaptureBudget
