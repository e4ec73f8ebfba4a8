/*
 * Counts the CPUs in the calling thread's affinity mask, else the hardware's, else reports one.
 */
#include "UsableCores.h"

#include <sched.h>

#include <thread>

unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
    const unsigned cores = std::thread::hardware_concurrency();
    return cores ? cores : 1;
}
