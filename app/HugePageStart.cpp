#include "HugePageStart.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace {

// Marks the second start, so that it takes out what the first added (and
// never executes itself again).
constexpr const char* kMarker = "ORBICON_HUGEPAGE_START";
constexpr const char* kTunables = "glibc.malloc.hugetlb=1";

bool hasRenderNode() {
    DIR* dri = opendir("/dev/dri");
    if (!dri) return false;
    bool found = false;
    while (const dirent* entry = readdir(dri))
        if (std::strncmp(entry->d_name, "renderD", 7) == 0) found = true;
    closedir(dri);
    return found;
}

} // namespace

bool HugePageStart::softwareGLLikely() {
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (software && *software && std::strcmp(software, "0") != 0 &&
        std::strcmp(software, "false") != 0)
        return true;
    const char* driver = std::getenv("GALLIUM_DRIVER");
    if (driver && (std::strcmp(driver, "llvmpipe") == 0 || std::strcmp(driver, "softpipe") == 0))
        return true;
    return !hasRenderNode();
}

void HugePageStart::reexecIfUseful(char** argv) {
    if (std::getenv(kMarker)) {
        // The second start: glibc has read the tunable; the environment goes back
        // to the user's.
        unsetenv(kMarker);
        if (const char* tunables = std::getenv("GLIBC_TUNABLES");
            tunables && std::strcmp(tunables, kTunables) == 0)
            unsetenv("GLIBC_TUNABLES");
        return;
    }
    if (std::getenv("GLIBC_TUNABLES") || !softwareGLLikely()) return;
    if (setenv("GLIBC_TUNABLES", kTunables, 1) != 0 || setenv(kMarker, "1", 1) != 0) return;
    execv("/proc/self/exe", argv);
    // Not executed (no /proc, say): on as the first start.
    unsetenv("GLIBC_TUNABLES");
    unsetenv(kMarker);
}
