// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_DECODE_DECOMPRESSOR_H
#define VEZ_DECODE_DECOMPRESSOR_H

#include <cstdint>
#include <cstdio>
#include <string>

#include <wx/string.h>

#include "format/filetypes.h"

class ArchiveGuard;
class VeskManager;

// Results of the decode operations.
const int DECODE_OK = 0;
const int DECODE_CANNOT_MAP = -1;
const int DECODE_MISSING_ARCHIVE = -2;
const int DECODE_LZO_INIT = -3;
const int DECODE_DAMAGED = -4;          // the stream is damaged or cannot be decoded
const int DECODE_OUTSIDE_ARCHIVE = -5;  // the entry does not lie inside its archive file
const int DECODE_WRITE_FAILED = -6;     // the output file cannot be created or written

// Turns one archive entry into one output file.
class CDecompressor {
public:
    explicit CDecompressor(VeskManager* owner);

    int Extract(wxString veskname, uint32_t offset, uint32_t size, wxString outPath,
                Filetype type, const char* workingDir);
    int DecompressToFileLZO(wxString veskname, uint32_t offset, uint32_t size, wxString outPath,
                            Filetype type, const char* workingDir);
    int DecompressToFileZLIB(wxString veskname, uint32_t offset, uint32_t size, wxString outPath,
                             Filetype type, const char* workingDir);

    // Decodes an entry in memory and writes nothing: the same checks and results as the
    // decode operations (0, -1, -2, -3, -4, -5), without their standard-output lines.
    // `compression` is the row's kind; kinds other than LZO and zlib are checked as stored.
    int Verify(wxString veskname, uint32_t offset, uint32_t size, int compression, const char* workingDir);

    // Trusts the view to hold the whole section table; the decode operations use the
    // bounded form below.
    uint32_t getDataSectionOffset(const unsigned char* view);
    // DECODE_OK with `base` set, or DECODE_OUTSIDE_ARCHIVE when the table, or a record
    // read before the first Data record, does not lie within the view's `viewSize` bytes.
    int getDataSectionOffset(const unsigned char* view, uint32_t viewSize, uint32_t& base);
    FILE* fopenCI(wxString pathName, const char* mode);

    // 0, DECODE_WRITE_FAILED when the file cannot be created or written (nothing is left
    // behind), DECODE_DAMAGED when the picture is too large for a BMP's 32-bit sizes.
    int writeBitmap(const char* outPath, unsigned short width, unsigned short height,
                    const unsigned char* pixels);
    uint32_t convert16to24(unsigned short pixel);

    VeskManager* owner;
    bool convertBitmaps;
    // The archive files no output may replace; set by the owner.
    const ArchiveGuard* guard = nullptr;
    // Why the last decode operation failed, when there is more to say than its result.
    std::string lastReason;
};

#endif
