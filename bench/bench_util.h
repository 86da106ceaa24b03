// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_BENCH_UTIL_H
#define VEZ_BENCH_UTIL_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "tests/support/vskwriter.h"

extern char** environ;

inline double NowSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Resident and peak resident memory of this process in bytes, from /proc.
inline long ProcStatusKiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    }
    return 0;
}
inline long RssBytes() { return ProcStatusKiB("VmRSS") * 1024; }
inline long PeakRssBytes() { return ProcStatusKiB("VmHWM") * 1024; }

// Lowers the peak resident size to the current one, so that a later peak measures only
// what happened since (Linux 4.0 and later).
inline void ResetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs a body with standard output sent to /dev/null: the core's diagnostic lines are
// part of its behaviour, but not of what a benchmark measures.
template <typename F>
void Quietly(F&& body)
{
    std::fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    body();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
}

// An archive with one directory of `count` entries, the i-th filled in by `fill(i, entry)`.
template <typename F>
bool WriteOneDirectoryArchive(const std::string& path, int count, F fill)
{
    VskWriter w;
    VskDirectoryPlan dir;
    dir.entries.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        fill(i, dir.entries[size_t(i)]);
    w.addDirectory(dir);
    return w.writeFile(path);
}

// `format` (printf-style, one int) with `i` in it: the names of numbered entries.
inline std::string NumberedName(const char* format, int i)
{
    char name[64];
    std::snprintf(name, sizeof name, format, i);
    return name;
}

// An archive whose one directory lists `count` empty entries: the shape that stresses
// opening and listing.
inline bool WriteListingArchive(const std::string& path, int count)
{
    return WriteOneDirectoryArchive(path, count, [](int i, VskEntryPlan& e) {
        e.name = NumberedName(i % 3 ? "FILE%07d.WAV" : "FILE%07d.BMP", i);
    });
}

// `size` bytes from `seed`: the first half text-like, so that zlib has something to do,
// the second half noise.
inline std::vector<unsigned char> HalfTextBytes(size_t size, unsigned seed)
{
    std::vector<unsigned char> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < bytes.size(); ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = i < bytes.size() / 2 ? uint8_t('a' + (x >> 16) % 8) : uint8_t(x >> 16);
    }
    return bytes;
}

// The vesk program of the build under test ($VEZ_BUILD, or build/), or "" after saying
// on standard error that it is missing.
inline std::string FindVesk()
{
    const char* build = std::getenv("VEZ_BUILD");
    std::string vesk = std::string(build ? build : "build") + "/cli/vesk";
    if (access(vesk.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "vesk not found at %s\n", vesk.c_str());
        return "";
    }
    return vesk;
}

// Runs `vesk extract -q -o folder archive` and waits for it.
inline void VeskExtractInto(const std::string& vesk, const std::string& archive, const std::string& folder)
{
    pid_t pid = fork();
    if (pid == 0) {
        execl(vesk.c_str(), vesk.c_str(), "extract", "-q", "-o", folder.c_str(), archive.c_str(), (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

// How many rounds to time: $VEZ_BENCH_ROUNDS, else `fallback`.
inline int BenchRounds(int fallback)
{
    const char* rounds = std::getenv("VEZ_BENCH_ROUNDS");
    return rounds ? std::atoi(rounds) : fallback;
}

// Prints one result line; the exit status tells whether the target was met.
inline bool Report(const char* what, double value, const char* unit, double limit)
{
    bool ok = value <= limit;
    std::printf("%-60s %10.3f %-3s (limit %.3f) %s\n", what, value, unit, limit, ok ? "ok" : "OVER");
    return ok;
}

// Runs a program with standard output sent to `outPath`; the wall time, or -1 when it
// fails. `cpu` receives its user and system time: on a shared machine the steadier figure.
inline double TimeRun(const std::vector<std::string>& args, const char* outPath = "/dev/null", double* cpu = nullptr,
                      long* peakKiB = nullptr)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    double t0 = NowSeconds();
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    double t1 = NowSeconds();
    if (peakKiB)
        *peakKiB = ru.ru_maxrss;
    if (cpu)
        *cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s exited with %d; the start of its standard error:\n", args[0].c_str(),
                     WEXITSTATUS(status));
        std::ifstream err("stderr.txt");
        std::string line;
        for (int n = 0; n < 5 && std::getline(err, line); ++n)
            std::fprintf(stderr, "  %s\n", line.c_str());
        return -1;
    }
    return t1 - t0;
}

#endif
