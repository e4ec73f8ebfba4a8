#pragma once

#include <QString>

#include <optional>

// Whether a capture of a given size fits before any of it is traced: lfkit make
// writes each camera as it is traced, so memory stays small, but the file needs
// about its size on the output's disk.
namespace CaptureBudget {

// Bytes free to this user on the file system of `outputPath`'s folder (or of
// its nearest existing parent); nothing when that cannot be told.
std::optional<double> freeDiskBytes(const QString& outputPath);

// Why `estimatedBytes` does not fit (both figures, in GiB/MiB), or nothing.
// `folder` names the output's folder in the message.
std::optional<QString> problem(double estimatedBytes, std::optional<double> freeDisk,
                               const QString& folder);

// "1.5 GiB", "3.2 MiB", "12 bytes".
QString humanBytes(double bytes);

} // namespace CaptureBudget
