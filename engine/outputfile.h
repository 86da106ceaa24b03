// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ENGINE_OUTPUTFILE_H
#define VEZ_ENGINE_OUTPUTFILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "codec/bitmap.h"
#include "engine/status.h"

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

    // Creates or truncates `path` ("wb"). Fails with ReplacesArchive, touching nothing,
    // when the path is one of the files `guard` protects, or with WriteFailed and the
    // system's reason when it cannot be created.
    Status create(const char* path, const ArchiveGuard* guard = nullptr);
    // False once any write has failed.
    bool write(const void* data, size_t length);
    // Closes the file: Ok, or WriteFailed with the system's reason and the file removed.
    Status finish();
    // Closes and removes the file.
    void abandon();

private:
    FILE* stream = nullptr;
    std::string path;
    bool regular = false;
    int writeError = 0;   // errno of the first failed write, -1 when it gave none
};

// A game bitmap converted into `out`, created and not yet finished; on a failure of the
// picture itself the file is abandoned. `bytes`, when given, receives the bytes written.
Status WriteBitmap(OutputFile& out, unsigned width, unsigned height, const unsigned char* pixels,
                   const PictureOptions& picture = PictureOptions(), uint64_t* bytes = nullptr);

// The whole of `data` into a new file at `path`, in one write.
Status WriteWholeFile(const char* path, const void* data, size_t length, const ArchiveGuard* guard = nullptr);

// A game bitmap converted into a new BMP file at `path`; nothing is left behind on
// failure, and a file that `guard` protects is not touched.
Status WriteBitmapFile(const char* path, unsigned width, unsigned height, const unsigned char* pixels,
                       const ArchiveGuard* guard = nullptr);

// The failure to create or write an output, with the system's reason when there is one.
Status WriteFailure(int error);

#endif
