// Opening a light field in the viewer as a user starts it: `orbicon FILE` with
// none of the environment the test scripts set (no GLIBC_TUNABLES, no
// LIBGL_ALWAYS_SOFTWARE; only the display, a fresh home and the report pipe).
// The viewer writes the moments of its load to the pipe that
// ORBICON_LOAD_REPORT names (lightfield/LoadTimeline.h); this program reads
// them and prints, per file:
//   - the time from starting the program to its first picture (the coarsest
//     level drawn while the rest loads) and to the finest picture, wall and the
//     process's CPU time;
//   - the load itself (from the file opened to every camera in its textures)
//     against a raw read of the file from the page cache, wall and CPU;
//   - the peak resident memory the load adds against the textures (the resident
//     memory the load leaves: llvmpipe keeps textures in the process).
// Each round runs every file as the user starts it and, for comparison,
// with GLIBC_TUNABLES=glibc.malloc.hugetlb=0 (no huge pages: what the viewer's
// own arrangement is measured against), interleaved with the raw reads; figures
// are medians with the spread (min–max) over the rounds.
//
// With --baseline OTHER_ORBICON (another build of the viewer, say main's), that
// program runs too, as the user starts it, in the same rounds.
//
// Usage: scripts/with-display build/bench/bench_load_start [--rounds N]
//        [--baseline OTHER_ORBICON] [FILE.lfs...]
// Without files it makes, with lfkit make, a 160 MiB demo light field (642
// cameras, 256 pixels) and a 2 GB one (2562 cameras, 448 pixels) in a temporary
// folder, if the disk has room, and deletes them afterwards.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Event {
    long long detail = 0;
    double at = 0, cpu = 0;  // seconds
    double rss = 0, hwm = 0; // bytes
};

// One run of the viewer: the first occurrence of each event it reported.
struct Run {
    double started = 0;
    std::map<std::string, Event> events;
    bool complete() const { return events.count("picture") && events.count("load-end"); }
};

// Starts `orbicon file` with only the display's variables, a fresh home and the
// report pipe (plus `extra`, "NAME=VALUE" or empty); reads until the finest
// picture, then ends it.
Run runViewer(const std::string& orbicon, const std::string& file, const std::string& home,
              const std::string& extra) {
    int fds[2];
    if (pipe(fds) != 0) std::perror("pipe"), std::exit(1);
    std::vector<std::string> env = {"HOME=" + home, "XDG_RUNTIME_DIR=" + home,
                                    "ORBICON_LOAD_REPORT=/dev/fd/3",
                                    "PATH=/usr/local/bin:/usr/bin:/bin"};
    for (const char* name : {"DISPLAY", "XAUTHORITY"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    if (!extra.empty()) env.push_back(extra);
    Run run;
    run.started = now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The write end becomes descriptor 3 (which the read end may hold).
        if (fds[0] != 3) close(fds[0]);
        dup2(fds[1], 3);
        if (fds[1] != 3) close(fds[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(orbicon.c_str()), const_cast<char*>(file.c_str()),
                        nullptr};
        execve(orbicon.c_str(), argv, envp.data());
        _exit(127);
    }
    close(fds[1]);
    FILE* report = fdopen(fds[0], "r");
    char line[512];
    const double deadline = run.started + 120;
    while (!run.complete() && now() < deadline && std::fgets(line, sizeof line, report)) {
        char name[64];
        long long detail, at, cpu, rss, hwm;
        if (std::sscanf(line, "%63s %lld monotonic-ns %lld cpu-ns %lld rss %lld hwm %lld", name,
                        &detail, &at, &cpu, &rss, &hwm) != 6)
            continue;
        if (run.events.count(name)) continue;
        run.events[name] = {detail, 1e-9 * double(at), 1e-9 * double(cpu), double(rss),
                            double(hwm)};
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    fclose(report);
    if (!run.complete())
        std::fprintf(stderr, "%s: the viewer gave no complete load\n", file.c_str());
    return run;
}

// Reads the whole file by a 16 MiB buffer; wall and CPU seconds.
std::pair<double, double> rawRead(const std::string& file) {
    std::vector<char> buffer(16u << 20);
    const int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0) std::perror(file.c_str()), std::exit(1);
    const double wall = now(), cpu = cpuSeconds();
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
    const std::pair<double, double> result{now() - wall, cpuSeconds() - cpu};
    close(fd);
    return result;
}

struct Spread {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        if (v.empty()) return NAN;
        return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
    }
    std::string text(double scale, const char* unit, int digits = 3) const {
        if (values.empty()) return "-";
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        char out[128];
        std::snprintf(out, sizeof out, "%.*f %s (%.*f-%.*f)", digits, median() * scale, unit,
                      digits, *lo * scale, digits, *hi * scale);
        return out;
    }
};

struct Figures {
    Spread firstWall, firstCpu, firstLevel, finestWall, finestCpu, loadWall, loadCpu;
    Spread loadOverRaw, loadCpuOverRawCpu, peakOverTextures, textures, peakAdded, fileBytes;
    void add(const Run& run, std::pair<double, double> raw) {
        if (!run.complete()) return;
        const Event& start = run.events.at("load-start");
        const Event& end = run.events.at("load-end");
        const Event& finest = run.events.at("picture");
        const Event& first =
            run.events.count("picture-partial") ? run.events.at("picture-partial") : finest;
        firstWall.add(first.at - run.started);
        firstCpu.add(first.cpu);
        firstLevel.add(double(first.detail));
        finestWall.add(finest.at - run.started);
        finestCpu.add(finest.cpu);
        loadWall.add(end.at - start.at);
        loadCpu.add(end.cpu - start.cpu);
        loadOverRaw.add((end.at - start.at) / raw.first);
        loadCpuOverRawCpu.add((end.cpu - start.cpu) / std::max(raw.second, 1e-6));
        const double texturesBytes = end.rss - start.rss;
        const double peak = std::max(end.hwm, finest.hwm) - start.rss;
        textures.add(texturesBytes);
        peakAdded.add(peak);
        peakOverTextures.add(peak / texturesBytes);
        fileBytes.add(double(end.detail));
    }
};

bool makeFile(const std::string& lfkit, const std::string& path, const std::string& args) {
    const std::string command = lfkit + " make --demo " + args + " -o " + path + " >/dev/null 2>&1";
    std::printf("making %s: lfkit make --demo %s\n", path.c_str(), args.c_str());
    std::fflush(stdout);
    return std::system(command.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::vector<std::string> files;
    std::string baseline;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--baseline") == 0 && i + 1 < argc)
            baseline = argv[++i];
        else
            files.push_back(argv[i]);
    }
    const std::string orbicon = ORBICON_PATH, lfkit = LFKIT_PATH;
    char folderTemplate[] = "/tmp/bench_load_start.XXXXXX";
    const char* folderMade = mkdtemp(folderTemplate);
    if (!folderMade) return std::perror("mkdtemp"), 1;
    const std::string folder = folderMade, home = folder + "/home";
    mkdir(home.c_str(), 0700);
    std::vector<std::string> made;
    if (files.empty()) {
        struct statvfs disk {};
        statvfs(folder.c_str(), &disk);
        const double free = double(disk.f_bavail) * double(disk.f_frsize);
        const std::pair<const char*, const char*> wanted[] = {
            {"demo160.lfs", "--subdivisions 3 --size 256"},
            {"large2g.lfs", "--subdivisions 4 --size 448 --samples 1"}};
        for (const auto& [name, args] : wanted) {
            const std::string path = folder + "/" + name;
            if (std::strcmp(name, "large2g.lfs") == 0 && free < 5e9) {
                std::printf("skipping the 2 GB file: %.1f GB free in %s\n", free / 1e9,
                            folder.c_str());
                continue;
            }
            if (!makeFile(lfkit, path, args)) return std::fprintf(stderr, "lfkit make failed\n"), 1;
            files.push_back(path);
            made.push_back(path);
        }
    }
    // This build as the user starts it, without huge pages, and the baseline build.
    struct Variant {
        std::string program, extra, title;
    };
    std::vector<Variant> variants = {{orbicon, "", "orbicon as a user starts it"},
                                     {orbicon, "GLIBC_TUNABLES=glibc.malloc.hugetlb=0",
                                      "with GLIBC_TUNABLES=glibc.malloc.hugetlb=0"}};
    if (!baseline.empty())
        variants.push_back({baseline, "", "baseline " + baseline + " as a user starts it"});
    std::map<std::pair<size_t, int>, Figures> figures;
    std::map<size_t, std::pair<Spread, Spread>> raws;
    for (const std::string& file : files)
        rawRead(file); // into the page cache
    for (int round = 0; round < rounds; ++round) {
        for (size_t f = 0; f < files.size(); ++f) {
            for (int v = 0; v < int(variants.size()); ++v) {
                const auto raw = rawRead(files[f]);
                raws[f].first.add(raw.first);
                raws[f].second.add(raw.second);
                figures[{f, v}].add(
                    runViewer(variants[v].program, files[f], home, variants[v].extra), raw);
            }
        }
    }
    std::printf("%d rounds, interleaved; medians (min-max)\n", rounds);
    for (size_t f = 0; f < files.size(); ++f) {
        const Figures& user = figures[{f, 0}];
        std::printf("\n%s: %.1f MiB\n", files[f].c_str(), user.fileBytes.median() / 1048576.0);
        std::printf("  raw read from the page cache: wall %s, cpu %s\n",
                    raws[f].first.text(1e3, "ms", 1).c_str(),
                    raws[f].second.text(1e3, "ms", 1).c_str());
        for (int v = 0; v < int(variants.size()); ++v) {
            const Figures& x = figures[{f, v}];
            std::printf("  %s:\n", variants[v].title.c_str());
            std::printf("    first picture (level %.0f) after start: wall %s, cpu %s\n",
                        x.firstLevel.median(), x.firstWall.text(1e3, "ms", 0).c_str(),
                        x.firstCpu.text(1e3, "ms", 0).c_str());
            std::printf("    finest picture after start:        wall %s, cpu %s\n",
                        x.finestWall.text(1e3, "ms", 0).c_str(),
                        x.finestCpu.text(1e3, "ms", 0).c_str());
            std::printf("    load (file opened to all cameras in): wall %s = %s x raw read; "
                        "cpu %s = %s x the raw read's\n",
                        x.loadWall.text(1e3, "ms", 0).c_str(), x.loadOverRaw.text(1, "", 2).c_str(),
                        x.loadCpu.text(1e3, "ms", 0).c_str(),
                        x.loadCpuOverRawCpu.text(1, "", 1).c_str());
            std::printf("    peak memory the load adds: %s = %s x textures (%s)\n",
                        x.peakAdded.text(1.0 / 1048576, "MiB", 0).c_str(),
                        x.peakOverTextures.text(1, "", 3).c_str(),
                        x.textures.text(1.0 / 1048576, "MiB", 0).c_str());
        }
    }
    for (const std::string& path : made)
        std::remove((path.substr(0, path.size() - 4) + ".xml").c_str()), std::remove(path.c_str());
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
}
