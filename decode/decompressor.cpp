// The entry decoder: one archive entry to one output file, or checked in memory.
#include "decode/decompressor.h"

#include <cstdio>
#include <memory>
#include <string>

#include <lzo/lzo1x.h>

#include "archive/safename.h"
#include "archive/veskmanager.h"
#include "decode/entrydecoder.h"
#include "support/consolelines.h"
#include "support/logger.h"

namespace {

// The per-entry decoder maps the archive for each call and releases it before it returns.
// Stored entries are written straight from the view; the console lines of a stored
// entry's call bracket the release.
int decodeOne(CDecompressor& d, EntryKind kind, const wxString& veskname, uint32_t offset, uint32_t size,
              const wxString* outPath, Filetype type, const char* workingDir)
{
    const bool writing = outPath != nullptr;
    const bool stored = kind == EntryKind::Stored;
    d.lastReason.clear();

    if (kind == EntryKind::Lzo && lzo_init() != LZO_E_OK) {
        if (writing)
            ConsoleLine("lzo_init() failed !!!\n");
        return DECODE_LZO_INIT;
    }

    std::string dir = workingDir ? workingDir : "";
    if (writing) {
        if (stored)
            *GetLogger() << "Vesk Path = " << HtmlEscape(dir.c_str()) << " = " << HtmlEscape(dir.c_str()) << "<br>\n";
        else
            ConsoleLine("p = %s, path = %s\n", dir.c_str(), dir.c_str());
    }

    ArchiveMapping a;
    const std::string name = ArchiveFileBytes(veskname);
    // The opened archive's rows read exactly that file: a look-alike name must never
    // stand in for it.
    const bool exact = d.owner && d.owner->StandsForOpenedArchive(name.c_str());
    const std::string path = d.owner ? d.owner->ArchivePathFor(name.c_str(), dir.c_str()) : dir + name;
    if (!a.OpenFile(path, exact)) {
        if (writing) {
            ConsoleLine("Unable to open %s!\n", path.c_str());
            if (stored) {
                *GetLogger() << "Unable to open " << HtmlEscape(path.c_str()) << "<br>\n";
                GetLogger()->Flush();
            }
        }
        return DECODE_MISSING_ARCHIVE;
    }
    if (writing && stored)
        ConsoleLine("Offset: %u Length: %u\n", offset, size);
    if (!a.Map())
        return DECODE_CANNOT_MAP;

    EntryJob job;
    job.kind = kind;
    job.offset = offset;
    job.size = size;
    job.convertBitmap = writing && type == FILETYPE_BMP && d.convertBitmaps;
    job.consoleLines = writing;
    job.releaseEarly = true;
    EntryOutcome outcome;
    std::unique_ptr<FileOutput> out;
    if (writing)
        out.reset(new FileOutput(std::string(outPath->utf8_str()), true, d.guard));
    int result = DecodeEntry(a, job, out.get(), outcome);
    d.lastReason = outcome.reason;
    if (writing && stored)
        ConsoleLine("Unmapping file...\n");
    a.Release();
    if (writing && stored)
        ConsoleLine("done with that!\n");
    LogEntryNotes(outcome);
    return result;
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
    return DataSectionOffset(view, viewSize, base);
}

FILE* CDecompressor::fopenCI(wxString pathName, const char* mode)
{
    if (FILE* f = std::fopen(pathName.utf8_str(), mode))
        return f;
    return std::fopen(pathName.Lower().utf8_str(), mode);
}
