// SPDX-License-Identifier: GPL-2.0-or-later
// The entry decoder: one archive entry to one output file, through the engine's batch path.
#include "decode/decompressor.h"

#include <cstdio>
#include <string>

#include "codec/bitmap.h"
#include "engine/archiveguard.h"
#include "engine/archivetable.h"
#include "engine/batch.h"
#include "engine/outputfile.h"
#include "format/safename.h"
#include "support/consolelines.h"
#include "support/logger.h"

namespace {

// A decode call's arguments as the one row of a table, over the archive file it names.
class CallTable : public ArchiveTable {
public:
    // The table keeps references to `row` and `guard`, so both must outlive it. In decodeToFile
    // the row is a local and the guard is the owner's or a static one, and both live through the
    // whole RunBatch call.
    CallTable(const TableRow& row, ArchiveFile file, const ArchiveGuard& guard)
        : row(row), file(std::move(file)), guard(guard) {}
    bool Loaded() const override { return true; }
    int RowCount() const override { return 1; }
    // Only index 0 yields the row. Any other index, negative or past it, gives null, as
    // ArchiveTable asks for outside the table.
    const TableRow* Row(int index) const override { return index == 0 ? &row : nullptr; }
    // Every row maps to the one file that decodeToFile chose, whatever the row's own name.
    ArchiveFile FileOf(const TableRow&) const override { return file; }
    const ArchiveGuard& Guard() const override { return guard; }

private:
    const TableRow& row;
    ArchiveFile file;
    const ArchiveGuard& guard;
};

// Keeps the last result reported through RowDone. decodeToFile reads it after RunBatch returns, so
// a default-constructed result remains if nothing was reported.
class CallResult : public BatchObserver {
public:
    void RowDone(const BatchRowResult& r) override { result = r; }
    BatchRowResult result;
};

// A function-local static gives one empty guard whose reference stays valid after return. With no
// table, nothing is protected, because an empty guard's Protects answers false.
const ArchiveGuard& guardOf(const ArchiveTable* table)
{
    static const ArchiveGuard none;
    return table ? table->Guard() : none;
}

// Builds a one-row table from the call's arguments, runs it through RunBatch on one thread, writes
// the decoder's console and log lines around the run, and maps the row's status to a DECODE_
// result.
int decodeToFile(const CDecompressor& d, EntryKind kind, const wxString& veskname, uint32_t offset, uint32_t size,
                 const wxString& outPath, Filetype type, const char* workingDir)
{
    // A null workingDir becomes an empty prefix, so the archive name is then taken relative to the
    // current folder.
    const std::string dir = workingDir ? workingDir : "";
    const std::string name = ArchiveFileBytes(veskname);

    TableRow row = {};
    // The row is zero-initialised and at most sizeof-1 bytes are copied, so veskname stays
    // NUL-terminated and a longer name is cut short.
    name.copy(row.veskname, sizeof row.veskname - 1);
    // Any kind other than Lzo or Zlib is read as stored, uncompressed data.
    row.compression = kind == EntryKind::Lzo ? COMPRESSION_LZO
                    : kind == EntryKind::Zlib ? COMPRESSION_ZLIB
                    : COMPRESSION_NONE;
    row.type = type;
    row.offset = offset;
    row.size = size;
    // The opened archive's rows read exactly that file: a look-alike name must never
    // stand in for it. Any other name is looked for in the folder the caller gives.
    ArchiveFile file;
    if (d.table)
        file = d.table->FileOf(row);
    // The name joined to the working folder is used when there is no table, or when the table's
    // file for this row does not need its exact name. Passing false lets the lookup ignore letter
    // case.
    if (!file.exactName)
        file = {dir + name, false};

    BatchOptions o;
    o.decompress = true;
    o.convertBitmaps = d.convertBitmaps;
    o.outputFile = outPath.utf8_str();
    // Runs on one thread and turns off per-row logging. The closing lines below log the notes
    // themselves.
    o.threads = 1;
    o.consoleLines = true;
    o.logRows = false;

    // The lines before the archive is opened come first, so that a failure to map it is
    // logged after them.
    WriteDecoderOpeningLines(kind, dir, Status());
    CallTable one(row, file, guardOf(d.table));
    CallResult done;
    // Only row 0 is run.
    RunBatch(one, {0}, o, &done);
    const BatchRowResult& r = done.result;
    // For a mapping failure, the engine's own text is logged first. The closing lines then add
    // only the short memory-map line.
    if (!r.mapFailure.empty())
        *GetLogger() << r.mapFailure;
    WriteDecoderClosingLines(kind, file.path, r.status, offset, size, r.console, r.notes);
    return DecodeResultOf(r.status);
}

} // namespace

// Several engine codes fold into one decoder result. A changed archive counts as lying outside it,
// and an output that is refused, too long or unwritable counts as a failed write. Every code not
// listed, including future ones, reads as damaged.
int DecodeResultOf(const Status& status)
{
    switch (status.code) {
    case Code::Ok: return DECODE_OK;
    case Code::ArchiveMissing: return DECODE_MISSING_ARCHIVE;
    case Code::CannotMap: return DECODE_CANNOT_MAP;
    case Code::LzoInit: return DECODE_LZO_INIT;
    case Code::OutsideArchive:
    case Code::ArchiveChanged: return DECODE_OUTSIDE_ARCHIVE;
    case Code::WriteFailed:
    case Code::ReplacesArchive:
    case Code::PathTooLong: return DECODE_WRITE_FAILED;
    default: return DECODE_DAMAGED;
    }
}

// Writes the opening lines first. When they report the LZO init failure by returning false,
// nothing more is written.
void WriteDecoderLines(EntryKind kind, const std::string& dir, const std::string& archivePath, const Status& status,
                       uint32_t offset, uint32_t size, const std::vector<std::string>& console,
                       const std::vector<EntryNote>& notes)
{
    if (WriteDecoderOpeningLines(kind, dir, status))
        WriteDecoderClosingLines(kind, archivePath, status, offset, size, console, notes);
}

bool WriteDecoderOpeningLines(EntryKind kind, const std::string& dir, const Status& status)
{
    // Only an Lzo entry reports the init failure here. For other kinds, an LzoInit status falls
    // through to the usual path line.
    if (status.code == Code::LzoInit && kind == EntryKind::Lzo) {
        ConsoleLine("lzo_init() failed !!!\n");
        return false;
    }
    // Stored entries write their path line to the HTML log, escaped. Compressed entries write it
    // to the console.
    if (kind == EntryKind::Stored)
        *GetLogger() << "Vesk Path = " << HtmlEscape(dir.c_str()) << " = " << HtmlEscape(dir.c_str()) << "<br>\n";
    else
        ConsoleLine("p = %s, path = %s\n", dir.c_str(), dir.c_str());
    return true;
}

void WriteDecoderClosingLines(EntryKind kind, const std::string& archivePath, const Status& status, uint32_t offset,
                              uint32_t size, const std::vector<std::string>& console,
                              const std::vector<EntryNote>& notes)
{
    const bool stored = kind == EntryKind::Stored;
    // Returns before writing any line at all.
    if (status.code == Code::PathTooLong)
        return;
    // A missing archive ends here. The console line is always written; the log line and the flush
    // are written only for stored entries.
    if (status.code == Code::ArchiveMissing) {
        ConsoleLine("Unable to open %s!\n", archivePath.c_str());
        if (stored) {
            *GetLogger() << "Unable to open " << HtmlEscape(archivePath.c_str()) << "<br>\n";
            GetLogger()->Flush();
        }
        return;
    }
    // The offset and length are printed for stored entries only, and before the map check, so they
    // appear even when mapping fails.
    if (stored)
        ConsoleLine("Offset: %u Length: %u\n", offset, size);
    if (status.code == Code::CannotMap) {
        *GetLogger() << "Unable to memory map vesk file! " << "<br>\n";
        return;
    }
    // The engine's kept console lines are replayed in the order it kept them.
    for (const std::string& line : console)
        ConsoleLine("%s", line.c_str());
    if (stored) {
        ConsoleLine("Unmapping file...\n");
        ConsoleLine("done with that!\n");
    }
    // The notes are wrapped in a fresh outcome because LogEntryNotes takes one. Its other fields
    // stay at their defaults.
    EntryOutcome logged;
    logged.notes = notes;
    LogEntryNotes(logged);
}

// Bitmaps are not converted until the owner says so. The table pointer starts null through its
// member initialiser.
CDecompressor::CDecompressor(VeskManager* o) : owner(o), convertBitmaps(false) {}

int CDecompressor::Extract(wxString veskname, uint32_t offset, uint32_t size, wxString outPath,
                           Filetype type, const char* workingDir)
{
    return decodeToFile(*this, EntryKind::Stored, veskname, offset, size, outPath, type, workingDir);
}

int CDecompressor::DecompressToFileLZO(wxString veskname, uint32_t offset, uint32_t size, wxString outPath,
                                       Filetype type, const char* workingDir)
{
    return decodeToFile(*this, EntryKind::Lzo, veskname, offset, size, outPath, type, workingDir);
}

int CDecompressor::DecompressToFileZLIB(wxString veskname, uint32_t offset, uint32_t size, wxString outPath,
                                        Filetype type, const char* workingDir)
{
    return decodeToFile(*this, EntryKind::Zlib, veskname, offset, size, outPath, type, workingDir);
}

uint32_t CDecompressor::getDataSectionOffset(const unsigned char* view)
{
    uint32_t base = 0;
    // Passing UINT32_MAX as the view size leaves the bound to the caller's view. base starts at 0
    // and holds whatever DataSectionOffset sets.
    DataSectionOffset(view, UINT32_MAX, base);
    return base;
}

int CDecompressor::writeBitmap(const char* outPath, unsigned short width, unsigned short height,
                               const unsigned char* pixels)
{
    // A null path is printed as an empty string.
    ConsoleLine("Writing %s w: %u h: %u\n", outPath ? outPath : "", width, height);
    // The owner's table guard is passed, so a bitmap path that would replace an archive file is
    // refused. Without a table, the empty guard allows any path.
    Status status = WriteBitmapFile(outPath, width, height, pixels, &guardOf(table));
    if (status.Ok())
        ConsoleLine("Done!\n");
    return DecodeResultOf(status);
}

uint32_t CDecompressor::convert16to24(unsigned short pixel)
{
    return Rgb565To24(pixel);
}

// Tries the path exactly as given, then the whole path lowercased, folders included. For example,
// Data/Foo.VSK is found only under that spelling or as data/foo.vsk.
FILE* CDecompressor::fopenCI(wxString pathName, const char* mode)
{
    if (FILE* f = std::fopen(pathName.utf8_str(), mode))
        return f;
    return std::fopen(pathName.Lower().utf8_str(), mode);
}
