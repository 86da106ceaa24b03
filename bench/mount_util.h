// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_BENCH_MOUNT_UTIL_H
#define VEZ_BENCH_MOUNT_UTIL_H

// `vesk mount -f` as a child of a benchmark: started, waited for, its memory read, ended.

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_util.h"

inline bool BenchIsMountPoint(const std::string& path)
{
    struct stat here, parent;
    return ::stat(path.c_str(), &here) == 0 && ::stat((path + "/..").c_str(), &parent) == 0 &&
           here.st_dev != parent.st_dev;
}

// The mount's process, once `dir` is mounted; -1 when it ended first.
inline pid_t MountArchive(const std::string& vesk, const std::string& archive, const std::string& dir,
                          const std::vector<std::string>& options = {})
{
    ::mkdir(dir.c_str(), 0755);
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<std::string> args = {vesk, "mount", "-f"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(archive);
        args.push_back(dir);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(vesk.c_str(), argv.data());
        _exit(127);
    }
    for (int i = 0; i < 3000; ++i) {
        if (BenchIsMountPoint(dir))
            return pid;
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// A field of /proc/PID/status in KiB ("VmHWM", "VmRSS").
inline long ProcessStatusKiB(pid_t pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    }
    return 0;
}

inline void Unmount(pid_t pid)
{
    ::kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Whether FUSE can be used; says why not on standard output.
inline bool FuseUsable(const char* what)
{
    if (::access("/dev/fuse", R_OK | W_OK) == 0)
        return true;
    std::printf("%-60s skipped: /dev/fuse cannot be used here\n", what);
    return false;
}

#endif
