// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_BENCH_UTIL_H
#define VEZ_BENCH_UTIL_H

#include <chrono>
#include <cstdio>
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

// An archive whose one directory lists `count` empty entries: the shape that stresses
// opening and listing.
inline bool WriteListingArchive(const std::string& path, int count)
{
    VskWriter w;
    VskDirectoryPlan dir;
    dir.entries.resize(count);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "FILE%07d.%s", i, i % 3 ? "WAV" : "BMP");
        dir.entries[i].name = name;
    }
    w.addDirectory(dir);
    return w.writeFile(path);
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
