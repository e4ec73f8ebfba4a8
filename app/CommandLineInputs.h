#pragma once

#include "SafeFileWrite.h"

#include <vector>

struct OrbiconOptions;

// The files a run of the command line reads, which none of its outputs may be:
// FILE; the light fields a scene document names, or the scene document beside
// a light field; the model of the capture record; the --camera-in and --path files.
std::vector<InputFile> commandLineInputs(const OrbiconOptions& options);
