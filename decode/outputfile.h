#ifndef VEZ_DECODE_OUTPUTFILE_H
#define VEZ_DECODE_OUTPUTFILE_H

#include <cstddef>
#include <cstdio>
#include <string>

class ArchiveGuard;

// One output file of the decoder. Every write and the close are checked; when one fails
// the file is closed and removed, so a full disk never leaves a truncated file that looks
// like a finished one. Only regular files are removed: a device such as /dev/full stays.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or truncates `path` ("wb"); false when it cannot be created, or when it is
    // one of the files `guard` protects (refused() tells), which is then left untouched.
    bool create(const char* path, const ArchiveGuard* guard = nullptr);
    bool refused() const { return refusedByGuard; }
    // False once any write has failed.
    bool write(const void* data, size_t length);
    // Closes the file: DECODE_OK, or DECODE_WRITE_FAILED with the file removed.
    int finish();
    // Closes and removes the file.
    void abandon();

private:

    FILE* stream = nullptr;
    std::string path;
    bool regular = false;
    bool failed = false;
    bool refusedByGuard = false;
};

// The whole of `data` into a new file at `path`, in one write. `refused`, when given, tells
// whether the guard refused the path.
int WriteWholeFile(const char* path, const void* data, size_t length, const ArchiveGuard* guard = nullptr,
                   bool* refused = nullptr);

#endif
