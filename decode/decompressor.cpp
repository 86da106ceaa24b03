// SPDX-License-Identifier: GPL-2.0-or-later
// The entry decoder: one archive entry to one output file, or checked in memory.
#include "decode/decompressor.h"

#include <cstdio>
#include <memory>
#include <string>

#include <lzo/lzo1x.h>

#include "archive/extraction.h"
#include "archive/veskmanager.h"
#include "codec/bitmap.h"
#include "engine/archiveguard.h"
#include "engine/entrydecoder.h"
#include "engine/outputfile.h"
#include "format/safename.h"
#include "support/consolelines.h"
#include "support/logger.h"

namespace {

// The per-entry decoder maps the archive for each call and releases it before it returns.
int decodeOne(CDecompressor& d, EntryKind kind, const wxString& veskname, uint32_t offset, uint32_t size,
              const wxString* outPath, Filetype type, const char* workingDir)
{
    const bool writing = outPath != nullptr;
    d.lastReason.clear();
    const std::string dir = workingDir ? workingDir : "";
    const std::string name = ArchiveFileBytes(veskname);
    // The opened archive's rows read exactly that file: a look-alike name must never
    // stand in for it.
    const bool exact = d.owner && d.owner->StandsForOpenedArchive(name.c_str());
    const std::string path = d.owner ? d.owner->ArchivePathFor(name.c_str(), dir.c_str()) : dir + name;

    EntryJob job;
    job.kind = kind;
    job.offset = offset;
    job.size = size;
    job.convertBitmap = writing && type == FILETYPE_BMP && d.convertBitmaps;
    job.consoleLines = writing;
    job.releaseEarly = true;
    EntryOutcome outcome;
    ArchiveMapping a;
    Status status;
    if (kind == EntryKind::Lzo && lzo_init() != LZO_E_OK)
        status = Status(Code::LzoInit);
    if (writing && !WriteDecoderOpeningLines(kind, dir, status))
        return ResultOf(status);
    if (status.Ok())
        status = a.Open(path, exact);
    if (status.Ok()) {
        std::unique_ptr<FileOutput> out;
        if (writing)
            out.reset(new FileOutput(std::string(outPath->utf8_str()), d.guard));
        status = DecodeEntry(a, job, out.get(), outcome);
        a.Release();
    }
    if (writing)
        WriteDecoderClosingLines(kind, path, status, offset, size, outcome.console, outcome.notes);
    else
        LogEntryNotes(outcome);
    if (status.code == Code::ReplacesArchive || (status.code == Code::WriteFailed && !status.detail.empty()))
        d.lastReason = status.Text();
    return ResultOf(status);
}

} // namespace

CDecompressor::CDecompressor(VeskManager* o) : owner(o), convertBitmaps(false) {}

int CDecompressor::Extract(wxString veskname, uint32_t offset, uint32_t size, wxString outPath,
                           Filetype type, const char* workingDir)
{
    return decodeOne(*this, EntryKind::Stored, veskname, offset, size, &outPath, type, workingDir);
}

int CDecompressor::DecompressToFileLZO(wxString veskname, uint32_t offset, uint32_t size, wxString outPath,
                                       Filetype type, const char* workingDir)
{
    return decodeOne(*this, EntryKind::Lzo, veskname, offset, size, &outPath, type, workingDir);
}

int CDecompressor::DecompressToFileZLIB(wxString veskname, uint32_t offset, uint32_t size, wxString outPath,
                                        Filetype type, const char* workingDir)
{
    return decodeOne(*this, EntryKind::Zlib, veskname, offset, size, &outPath, type, workingDir);
}

int CDecompressor::Verify(wxString veskname, uint32_t offset, uint32_t size, int compression,
                          const char* workingDir)
{
    EntryKind kind = compression == COMPRESSION_LZO ? EntryKind::Lzo
                   : compression == COMPRESSION_ZLIB ? EntryKind::Zlib
                   : EntryKind::Stored;
    return decodeOne(*this, kind, veskname, offset, size, nullptr, FILETYPE_UNKNOWN, workingDir);
}

uint32_t CDecompressor::getDataSectionOffset(const unsigned char* view)
{
    uint32_t base = 0;
    getDataSectionOffset(view, UINT32_MAX, base);
    return base;
}

int CDecompressor::getDataSectionOffset(const unsigned char* view, uint32_t viewSize, uint32_t& base)
{
    return DataSectionOffset(view, viewSize, base) ? DECODE_OK : DECODE_OUTSIDE_ARCHIVE;
}

int CDecompressor::writeBitmap(const char* outPath, unsigned short width, unsigned short height,
                               const unsigned char* pixels)
{
    ConsoleLine("Writing %s w: %u h: %u\n", outPath ? outPath : "", width, height);
    Status status = WriteBitmapFile(outPath, width, height, pixels, guard);
    if (status.Ok())
        ConsoleLine("Done!\n");
    if (status.code == Code::ReplacesArchive)
        lastReason = status.Text();
    return ResultOf(status);
}

uint32_t CDecompressor::convert16to24(unsigned short pixel)
{
    return Rgb565To24(pixel);
}

FILE* CDecompressor::fopenCI(wxString pathName, const char* mode)
{
    if (FILE* f = std::fopen(pathName.utf8_str(), mode))
        return f;
    return std::fopen(pathName.Lower().utf8_str(), mode);
}
