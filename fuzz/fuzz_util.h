// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_FUZZ_UTIL_H
#define VEZ_FUZZ_UTIL_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace fuzzdir {

// The folder this process made, as a plain array: it must outlive every static object,
// since it is removed at exit.
inline char* Made()
{
    static char path[64] = {};
    return path;
}

inline int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
{
    return std::remove(path);
}

inline void Remove()
{
    if (Made()[0])
        nftw(Made(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace fuzzdir

// One private folder per fuzzing process, made on first use and removed at a normal exit.
// Every input is written there and its outputs read back, so it lies in memory
// (/dev/shm) where the system has such a place; a disk folder costs most of the time.
inline const std::string& FuzzDir()
{
    static const std::string dir = [] {
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::snprintf(fuzzdir::Made(), 64, "%s/vezfuzz-XXXXXX", base);
            if (mkdtemp(fuzzdir::Made())) {
                std::atexit(fuzzdir::Remove);
                return std::string(fuzzdir::Made());
            }
        }
        fuzzdir::Made()[0] = 0;
        return std::string("/tmp");
    }();
    return dir;
}

inline bool WriteInput(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// The core writes diagnostic lines to standard output; a fuzzer has no use for them.
inline void SilenceStdout()
{
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 1);
        close(null);
    }
}

#endif
