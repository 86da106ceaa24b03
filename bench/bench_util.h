// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_BENCH_UTIL_H
#define VEZ_BENCH_UTIL_H

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <fcntl.h>

#include "tests/support/vskwriter.h"
#include <unistd.h>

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

#endif
