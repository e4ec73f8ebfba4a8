#pragma once

#include "ExportSettings.h"

#include <cstdint>
#include <functional>

// Runs work(i) for i = 0 … count − 1 on every core, reporting progress under
// `stage` from the calling thread. The first exception a worker throws stops
// the others (at their next item) and is thrown again here.
void forEachFrame(int64_t count, const ExportSettings& settings, const QString& stage,
                  const std::function<void(int64_t)>& work);
