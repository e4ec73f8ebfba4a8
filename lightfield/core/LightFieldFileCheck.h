#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Why a light field file cannot be read, found without reading its images: the
// headers are walked and the image data is skipped. Gives a short cause for a
// person ("not a light field file", "the file ends at byte 4,096 of
// 168,358,003"), or nothing when the file holds everything its headers claim.
// Problems inside the image data (bad codes) are left to the reader.
std::optional<QString> lightFieldFileProblem(const QString& path);

// The bytes the file's headers claim in all (matrices, levels, images): about
// what reading it needs in memory. 0 when the headers cannot be walked.
uint64_t lightFieldClaimedBytes(const QString& path);
// "not enough memory to load NAME: N MiB needed", N from the headers' claim.
QString notEnoughMemoryToLoad(const QString& path);
