#ifndef VEZ_FUZZ_UTIL_H
#define VEZ_FUZZ_UTIL_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

// One private folder per fuzzing process, made on first use.
inline const std::string& FuzzDir()
{
    static std::string dir = [] {
        char tmpl[] = "/tmp/vezfuzz-XXXXXX";
        const char* made = mkdtemp(tmpl);
        return std::string(made ? made : "/tmp");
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
