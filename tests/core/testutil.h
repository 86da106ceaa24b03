// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_TESTS_TESTUTIL_H
#define VEZ_TESTS_TESTUTIL_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        // The array has to be writable, because mkdtemp overwrites the trailing XXXXXX in place
        // with the name it chose and creates that folder.
        char tmpl[] = "/tmp/veztest-XXXXXX";
        const char* made = mkdtemp(tmpl);
        path_ = made ? made : "/tmp";
    }
    ~TempDir()
    {
        // The single quotes keep the path one word for the shell; a failed removal is ignored, and
        // the empty branch only consumes the status.
        std::string cmd = "rm -rf '" + path_ + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
    // Copying is forbidden because each copy's destructor would remove the same folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Only joins strings and checks nothing, so file("a/b/c") gives path_ + "/a/b/c" whether or
    // not the steps exist.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file leaves the stream failed, so the iterator starts at its end and the result is
    // empty.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // Opening in binary mode keeps CR LF as written; a file that cannot be opened yields an empty
    // string.
    ss << in.rdbuf();
    return ss.str();
}

inline bool FileExists(const std::string& path)
{
    // F_OK asks only whether the path exists, not whether it can be read or written.
    return access(path.c_str(), F_OK) == 0;
}

inline std::vector<unsigned char> Bytes(const std::string& s)
{
    return std::vector<unsigned char>(s.begin(), s.end());
}

// `n` bytes of noise from `seed`: nothing for a compressor to shrink.
inline std::vector<unsigned char> NoiseBytes(size_t n, unsigned seed)
{
    std::vector<unsigned char> v(n);
    // The seed is spread by a multiply before the loop, so that nearby seeds do not start from
    // nearby states.
    uint32_t x = seed * 2654435761u + 7;
    for (unsigned char& b : v) {
        x = x * 1103515245u + 12345u;
        // Only the top byte of each step is kept, because the low bits of a power-of-two-modulus
        // generator repeat with short periods.
        b = static_cast<unsigned char>(x >> 24);
    }
    return v;
}

// The names in a folder, without "." and "..".
inline std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> out;
    // A folder that cannot be opened gives an empty set rather than an error.
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                out.insert(n);
        }
        closedir(d);
    }
    return out;
}

// Runs a body with the current folder changed, restoring it afterwards.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir)
    {
        char buf[4096];
        // The old folder is saved before changing, so the destructor can return there; a path
        // longer than the buffer falls back to "/".
        old_ = getcwd(buf, sizeof buf) ? buf : "/";
        // A failed chdir is ignored, and the body then runs in the old folder.
        if (chdir(dir.c_str()) != 0) {
        }
    }
    ~ScopedCwd()
    {
        if (chdir(old_.c_str()) != 0) {
        }
    }

private:
    std::string old_;
};

#endif
