// The extraction driver of the manager: one table row to one output file.
#include <climits>
#include <cstdio>
#include <cstring>

#include "archive/extraction.h"
#include "archive/safename.h"
#include "archive/veskmanager.h"
#include "decode/decompressor.h"
#include "support/consolelines.h"
#include "support/logger.h"

namespace {

// Windows capped output paths at 255 characters; here the platform's own limit applies.
// A path that does not fit is refused rather than cut, since a cut path may name a file
// outside the chosen folder.
const size_t kMaxPathLen = PATH_MAX - 1;

} // namespace

const char* ExtractResultText(int result)
{
    switch (result) {
    case DECODE_CANNOT_MAP: return "the archive file cannot be mapped";
    case DECODE_MISSING_ARCHIVE: return "the archive file cannot be opened";
    case DECODE_LZO_INIT: return "the LZO library failed to start";
    case DECODE_DAMAGED: return "the entry is damaged";
    case DECODE_OUTSIDE_ARCHIVE: return "the entry lies outside its archive file";
    case DECODE_WRITE_FAILED: return "the output file cannot be written";
    case EXTRACT_NO_TABLE: return "no archive is open";
    case EXTRACT_BAD_INDEX: return "no such row";
    default: return "extraction failed";
    }
}

RowDecode ChooseRowDecode(const FileList& row, bool decompress)
{
    if (row.compression == COMPRESSION_LZO && decompress)
        return {EntryKind::Lzo, row.type};
    if (row.compression == COMPRESSION_ZLIB && decompress)
        return {EntryKind::Zlib, row.type};
    if ((row.compression == COMPRESSION_LZO || row.compression == COMPRESSION_ZLIB) && row.type == FILETYPE_BMP)
        return {EntryKind::Stored, FILETYPE_UNKNOWN};
    return {EntryKind::Stored, row.type};
}

EntryJob JobForRow(const FileList& row, bool decompress, bool convertBitmaps)
{
    RowDecode how = ChooseRowDecode(row, decompress);
    EntryJob job;
    job.kind = how.kind;
    job.offset = row.offset;
    job.size = row.size;
    job.convertBitmap = how.type == FILETYPE_BMP && convertBitmaps;
    return job;
}

bool OutputPathFor(const char* filename, const std::string& folder, std::string& path)
{
    std::string name = SafeEntryName(filename);
    path = folder.empty() ? name : folder + '/' + name;
    return path.size() <= kMaxPathLen;
}

wxString FailureSummaryText(int failures)
{
    if (failures == 1)
        return "1 entry could not be extracted.\n\nlog.html lists it.";
    return wxString::Format("%d entries could not be extracted.\n\nlog.html lists them.", failures);
}

wxString MissingArchiveText(const char* veskname)
{
    return wxString::Format("Unable to open %s!\n\nPlease check that the file exists.", ArchiveText(veskname));
}

int VeskManager::ExtractFile(int index, const char* path)
{
    lastExtractReason.clear();
    if (!fileTable) {
        lastExtractReason = ExtractResultText(EXTRACT_NO_TABLE);
        return EXTRACT_NO_TABLE;
    }
    if (index < 0 || index >= fileCount) {
        lastExtractReason = ExtractResultText(EXTRACT_BAD_INDEX);
        return EXTRACT_BAD_INDEX;
    }
    const FileList* row = fileTable[index];

    ConsoleLine("Extracting %s...\n", row->filename);
    *GetLogger() << "Extracting " << HtmlEscape(row->filename) << "<br>\n";
    showStatus(wxString::Format("Extracting %s...", ArchiveText(row->filename)), false);
    ConsoleLine("options = %x\n", options);

    std::string outPath;
    if (path)
        outPath = path;
    else
        OutputPathFor(row->filename, std::string(extractToPath.utf8_str()), outPath);
    ConsoleLine("Path is %s!\n", outPath.c_str());
    *GetLogger() << "Path is " << HtmlEscape(outPath.c_str()) << "<br>\n";
    GetLogger()->Flush();

    int result;
    decompressor->lastReason.clear();
    if (outPath.size() > kMaxPathLen) {
        result = DECODE_WRITE_FAILED;
    } else {
        wxString veskname = ArchiveFileName(row->veskname);
        wxString out = wxString::FromUTF8(outPath.c_str());
        RowDecode how = ChooseRowDecode(*row, (options & OPT_DECOMPRESS) != 0);
        switch (how.kind) {
        case EntryKind::Lzo:
            result = decompressor->DecompressToFileLZO(veskname, row->offset, row->size, out, how.type, workingDir);
            break;
        case EntryKind::Zlib:
            result = decompressor->DecompressToFileZLIB(veskname, row->offset, row->size, out, how.type, workingDir);
            break;
        default:
            result = decompressor->Extract(veskname, row->offset, row->size, out, how.type, workingDir);
        }
    }

    if (result < 0)
        lastExtractReason = decompressor->lastReason.empty() ? ExtractResultText(result) : decompressor->lastReason;
    if (result == DECODE_MISSING_ARCHIVE)
        return EXTRACT_MISSING_ARCHIVE;
    if (result < 0) {
        std::string msg = std::string("Unable to extract ") + row->filename + ": " + lastExtractReason;
        GetLogger()->WriteError(HtmlEscape(msg.c_str()).c_str());
        showStatus(wxString::Format("Failed! %s", ArchiveText(row->filename)), true);
        return result;
    }
    ConsoleLine("index = %d\n", index);
    showStatus(wxString::Format("Done! %s", ArchiveText(row->filename)), false);
    return 0;
}

int VeskManager::ExtractFile(const char* name)
{
    if (!fileTable)
        return -1;
    ConsoleLine("Extracting %s...\n", name ? name : "(null)");
    return 0;
}

int VeskManager::ExtractAllOfType(Filetype type)
{
    int count = 0;
    lastFailures = 0;
    lastStopped = false;
    lastDone = 0;
    if (!fileTable)
        return 0;
    int total = 0;
    for (int i = 0; i < fileCount; ++i)
        total += fileTable[i]->type == type ? 1 : 0;
    uint64_t bytes = 0;
    for (int i = 0; i < fileCount; ++i) {
        if (fileTable[i]->type != type)
            continue;
        if (frame) {
            frame->RowsProgress(count, total, fileTable[i]->filename, bytes);
            if (frame->StopRequested()) {
                lastStopped = true;
                break;
            }
        }
        ++count;
        int result = ExtractFile(i, nullptr);
        bytes += fileTable[i]->size;
        if (result == EXTRACT_MISSING_ARCHIVE) {
            if (ReportError(MissingArchiveText(fileTable[i]->veskname), 1) == 1)
                break;
        } else if (result < 0) {
            ++lastFailures;
        }
        lastDone = count;
    }
    // The status was repainted at most every few milliseconds; show where the run ended.
    showStatus(statusText, true);
    if (lastFailures > 0)
        ReportError(FailureSummaryText(lastFailures), 0);
    return count;
}

void VeskManager::EnableOption(unsigned int bits)
{
    unsigned int old = options;
    options |= bits;
    ConsoleLine("%x | %x = %x\n", old, bits, options);
    if ((bits & OPT_CONVERT_BITMAPS) && decompressor)
        decompressor->convertBitmaps = true;
}

void VeskManager::DisableOption(unsigned int bits)
{
    unsigned int old = options;
    options &= ~bits;
    ConsoleLine("%x & ~%x = %x\n", old, bits, options);
    if ((bits & OPT_CONVERT_BITMAPS) && decompressor)
        decompressor->convertBitmaps = false;
}

int VeskManager::SetExtractToPath(wxString path)
{
    extractToPath = path;
    return 0;
}

int VeskManager::ReportError(wxString message, int kind)
{
    ConsoleLine("Reporting error!\n");
    GetLogger()->WriteError(HtmlEscape(message.utf8_str()).c_str());
    if ((kind != 0 && kind != 1) || !frame)
        return -1;
    return frame->ShowErrorBox(message, kind);
}

void VeskManager::showStatus(const wxString& text, bool urgent)
{
    statusText = text;
    if (frame)
        frame->ShowProgress(text, urgent);
}
