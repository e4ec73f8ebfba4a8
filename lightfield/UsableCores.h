#pragma once

// The cores this process may run on: its CPU affinity (taskset, a container's
// CPU set), which std::thread::hardware_concurrency() does not heed; at least 1.
unsigned usableCores();
