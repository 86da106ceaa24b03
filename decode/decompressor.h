// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_DECODE_DECOMPRESSOR_H
#define VEZ_DECODE_DECOMPRESSOR_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/string.h>

#include "engine/entrydecoder.h"
#include "engine/status.h"
#include "format/filetypes.h"

class ArchiveTable;
class VeskManager;

// Results of the decode operations.
const int DECODE_OK = 0;
const int DECODE_CANNOT_MAP = -1;
const int DECODE_MISSING_ARCHIVE = -2;
const int DECODE_LZO_INIT = -3;
const int DECODE_DAMAGED = -4;          // the stream is damaged or cannot be decoded
const int DECODE_OUTSIDE_ARCHIVE = -5;  // the entry does not lie inside its archive file
const int DECODE_WRITE_FAILED = -6;     // the output file cannot be created or written

// The decode operations' integer result for an engine status.
int DecodeResultOf(const Status& status);

// Turns one archive entry into one output file. Each operation runs the entry as a
// one-row extraction through the engine's batch path, the path of every extraction of
// the program, and writes the decoder's lines around it.
class CDecompressor {
public:
    explicit CDecompressor(VeskManager* owner);

    int Extract(wxString veskname, uint32_t offset, uint32_t size, wxString outPath,
                Filetype type, const char* workingDir);
    int DecompressToFileLZO(wxString veskname, uint32_t offset, uint32_t size, wxString outPath,
                            Filetype type, const char* workingDir);
    int DecompressToFileZLIB(wxString veskname, uint32_t offset, uint32_t size, wxString outPath,
                             Filetype type, const char* workingDir);

    // Trusts the view to hold the whole section table.
    uint32_t getDataSectionOffset(const unsigned char* view);
    FILE* fopenCI(wxString pathName, const char* mode);

    // 0, DECODE_WRITE_FAILED when the file cannot be created or written (nothing is left
    // behind), DECODE_DAMAGED when the picture is too large for a BMP's 32-bit sizes.
    int writeBitmap(const char* outPath, unsigned short width, unsigned short height,
                    const unsigned char* pixels);
    uint32_t convert16to24(unsigned short pixel);

    VeskManager* owner;
    bool convertBitmaps;
    // The open archive's table, set by the owner: its rows of the opened file read exactly
    // that file, and no output may replace one of its archive files. Without one, the
    // archive is the working folder joined with the name, and every output is allowed.
    const ArchiveTable* table = nullptr;
};

// The decoder's console and log lines for one entry written to a file, in the order the
// decoder gives them, from what the engine reported of it: `dir` the working folder,
// `archivePath` the archive file it was read from, `console` the lines the engine kept.
void WriteDecoderLines(EntryKind kind, const std::string& dir, const std::string& archivePath, const Status& status,
                       uint32_t offset, uint32_t size, const std::vector<std::string>& console,
                       const std::vector<EntryNote>& notes);
// The same in two parts, for a caller that opens the archive between them: the lines
// before it is opened (false when there is nothing more to say), then the rest. An
// output path refused as too long reached no archive, so it has no closing lines.
bool WriteDecoderOpeningLines(EntryKind kind, const std::string& dir, const Status& status);
void WriteDecoderClosingLines(EntryKind kind, const std::string& archivePath, const Status& status, uint32_t offset,
                              uint32_t size, const std::vector<std::string>& console,
                              const std::vector<EntryNote>& notes);

#endif
