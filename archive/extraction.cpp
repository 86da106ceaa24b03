// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction driver of the manager: table rows to output files, one row or many.
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>

#include <lzo/lzo1x.h>

#include "archive/extraction.h"
#include "archive/veskmanager.h"
#include "decode/decompressor.h"
#include "engine/batch.h"
#include "format/safename.h"
#include "support/consolelines.h"
#include "support/logger.h"

int ResultOf(const Status& status)
{
    switch (status.code) {
    case Code::NoArchive: return EXTRACT_NO_TABLE;
    case Code::NoSuchRow: return EXTRACT_BAD_INDEX;
    case Code::CannotOpen: return OPEN_CANNOT_OPEN;
    case Code::NotAnArchive: return OPEN_BAD_SIGNATURE;
    case Code::ArchiveDamaged: return OPEN_DAMAGED;
    default: return DecodeResultOf(status);
    }
}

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

wxString FailureSummaryText(int failures, const std::string& first)
{
    wxString text = failures == 1 ? wxString("1 entry could not be extracted")
                                  : wxString::Format("%d entries could not be extracted", failures);
    if (!first.empty())
        text << ": " << wxString::FromUTF8(first.c_str());
    return text + (failures == 1 ? ".\n\nlog.html lists it." : ".\n\nlog.html lists them.");
}

wxString StoppedRunText(const std::string& reason, int failures)
{
    return "Extraction stopped: " + wxString::FromUTF8(reason.c_str()) + ".\n\n" + FailureSummaryText(failures);
}

wxString MissingArchiveText(const char* veskname)
{
    return wxString::Format("Unable to open %s!\n\nPlease check that the file exists.", ArchiveText(veskname));
}

namespace {

// The driver's own part of a run over rows: each row's lines and status texts on the
// calling thread, in row order, as the rows begin and their results come back from the
// batch path; a missing archive file put to the user; then the front end's progress
// observer.
//
// A row's lines that come before its decoding are written as soon as its work begins,
// so that a long entry is named while it is being written. With several threads, a row
// may begin while earlier rows are still at work: its lines then wait until the rows
// before it are done, so that each row's lines stay together; the status bar names the
// row that began last.
class DriverReport : public BatchObserver {
public:
    DriverReport(VeskManager& manager, BatchObserver* progress, std::function<int(const wxString&)> askMissing)
        : m(manager), progress(progress), askMissing(std::move(askMissing)) {}

    void Started(size_t rows) override
    {
        if (progress)
            progress->Started(rows);
    }

    void RowStarted(const BatchRowResult& r) override
    {
        if (r.row && !r.skipped)
            m.ShowStatusText(wxString::Format("Extracting %s...", ArchiveText(r.row->filename)), false);
        begun.push_back(r);
        if (begun.size() == 1)
            writeOpening(begun.front());
        if (progress)
            progress->RowStarted(r);
    }

    void RowDone(const BatchRowResult& r) override
    {
        // A row that began while an earlier one was at work has its opening lines now.
        if (begun.empty()) {
            begun.push_back(r);
            writeOpening(begun.front());
        }
        bool decoderOpened = openedDecoder;
        begun.pop_front();
        openedDecoder = false;
        report(r, decoderOpened);
        if (!begun.empty())
            writeOpening(begun.front());
        if (progress)
            progress->RowDone(r);
    }

    bool StopRequested() override
    {
        if (cancelled)
            return true;
        if (progress && progress->StopRequested())
            stoppedByProgress = true;
        return stoppedByProgress;
    }

    int result = 0;
    std::string reason;
    int attempted = 0;
    int failures = 0;
    int written = 0;
    int skipped = 0;
    std::string firstFailure;
    bool cancelled = false;
    bool stoppedByProgress = false;

private:
    void report(const BatchRowResult& r, bool decoderOpened)
    {
        if (r.skipped) {
            result = 0;
            reason.clear();
            ++attempted;
            ++skipped;
            if (begun.empty())
                m.ShowStatusText(wxString::Format("Skipped! %s", ArchiveText(r.row->filename)), false);
            return;
        }
        result = ResultOf(r.status);
        reason = r.status.code == Code::ArchiveMissing || r.status.code == Code::CannotMap
                     ? std::string(ExtractResultText(result)) : r.status.Text();
        if (r.row)
            writeClosing(r, decoderOpened);
        ++attempted;
        if (result == EXTRACT_MISSING_ARCHIVE && askMissing) {
            wxString question = MissingArchiveText(r.row ? r.row->veskname : "");
            int answer = askMissing(question);
            if (answer == 1)
                cancelled = true;
        } else if (result < 0 && result != EXTRACT_MISSING_ARCHIVE) {
            ++failures;
        }
        if (result == 0)
            ++written;
        else if (firstFailure.empty())
            firstFailure = std::string(r.row ? r.row->filename : "") + ": " + reason;
    }

    // The lines before the row's decoding: its name, the options, its output path (the
    // log flushed, so that it can be read while the row is at work) and the decoder's
    // first line.
    void writeOpening(const BatchRowResult& r)
    {
        if (!r.row)
            return;
        const TableRow& row = *r.row;
        if (r.skipped) {
            ConsoleLine("Skipping %s: it is already there\n", row.filename);
            *GetLogger() << "Skipping " << HtmlEscape(row.filename) << ": it is already there<br>\n";
            return;
        }
        ConsoleLine("Extracting %s...\n", row.filename);
        *GetLogger() << "Extracting " << HtmlEscape(row.filename) << "<br>\n";
        ConsoleLine("options = %x\n", m.options);
        ConsoleLine("Path is %s!\n", r.outPath.c_str());
        *GetLogger() << "Path is " << HtmlEscape(r.outPath.c_str()) << "<br>\n";
        // A library that fails to start says so in place of the decoder's first line,
        // once the row has been decoded.
        if (r.status.code != Code::PathTooLong && (r.kind != EntryKind::Lzo || lzo_init() == LZO_E_OK))
            openedDecoder = WriteDecoderOpeningLines(r.kind, m.workingDir, r.status);
        GetLogger()->Flush();
    }

    void writeClosing(const BatchRowResult& r, bool decoderOpened)
    {
        const TableRow& row = *r.row;
        if (r.status.code != Code::PathTooLong) {
            if (decoderOpened || WriteDecoderOpeningLines(r.kind, m.workingDir, r.status)) {
                if (!r.mapFailure.empty())
                    *GetLogger() << r.mapFailure;
                WriteDecoderClosingLines(r.kind, r.archive.path, r.status, row.offset, row.size, r.console,
                                         r.notes);
            }
        }
        if (result == EXTRACT_MISSING_ARCHIVE)
            return;   // the status keeps its "Extracting" text; the caller asks the user
        if (result < 0) {
            GetLogger()->WriteError(HtmlEscape(RowFailureLine(false, row.filename, reason).c_str()).c_str());
            m.ShowStatusText(wxString::Format("Failed! %s", ArchiveText(row.filename)), true);
            return;
        }
        ConsoleLine("index = %d\n", r.index);
        // A row begun since keeps the status bar: it names the entry at work.
        if (begun.empty())
            m.ShowStatusText(wxString::Format("Done! %s", ArchiveText(row.filename)), false);
    }

    VeskManager& m;
    BatchObserver* progress;
    std::function<int(const wxString&)> askMissing;
    // Rows begun and not yet done, in order; the first has had its opening lines.
    std::deque<BatchRowResult> begun;
    bool openedDecoder = false;
};

BatchOptions driverOptions(const VeskManager& m)
{
    BatchOptions o;
    o.decompress = (m.options & OPT_DECOMPRESS) != 0;
    o.convertBitmaps = (m.options & OPT_CONVERT_BITMAPS) != 0;
    o.picture = m.picture;
    o.outputDir = std::string(m.extractToPath.utf8_str());
    o.consoleLines = true;
    o.logRows = false;
    return o;
}

} // namespace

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
    BatchOptions o = driverOptions(*this);
    o.threads = 1;
    if (path)
        o.outputFile = path;
    DriverReport report(*this, nullptr, nullptr);
    RunBatch(table, {index}, o, &report);
    if (report.result < 0)
        lastExtractReason = report.reason;
    return report.result;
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
    if (!fileTable)
        return 0;
    std::vector<int> rows;
    for (int i = 0; i < fileCount; ++i) {
        if (fileTable[i]->type == type)
            rows.push_back(i);
    }
    if (rows.empty())
        return 0;
    ExtractRowsResult run = ExtractRows(rows, nullptr);
    // The status was repainted at most every few milliseconds; show where the run ended.
    showStatus(statusText, true);
    if (!run.stoppedBecause.empty())
        ReportError(StoppedRunText(run.stoppedBecause, run.failures), 0);
    else if (run.failures > 0)
        ReportError(FailureSummaryText(run.failures), 0);
    return run.attempted;
}

ExtractRowsResult VeskManager::ExtractRows(const std::vector<int>& rows, BatchObserver* progress,
                                           const std::function<int(const wxString&)>& askMissing)
{
    return extractRows(rows, driverOptions(*this), progress, askMissing);
}

ExtractRowsResult VeskManager::ExtractRowsInto(const std::vector<int>& rows, const std::string& folder,
                                               ExistingFiles existing, BatchObserver* progress,
                                               const std::function<int(const wxString&)>& askMissing)
{
    BatchOptions o = driverOptions(*this);
    o.outputDir = folder;
    o.existing = existing;
    return extractRows(rows, o, progress, askMissing);
}

ExtractRowsResult VeskManager::extractRows(const std::vector<int>& rows, const BatchOptions& options,
                                           BatchObserver* progress,
                                           const std::function<int(const wxString&)>& askMissing)
{
    ExtractRowsResult run;
    if (!fileTable)
        return run;
    std::function<int(const wxString&)> ask = askMissing;
    if (!ask)
        ask = [this](const wxString& message) { return ReportError(message, 1); };
    DriverReport report(*this, progress, ask);
    BatchSummary summary = RunBatch(table, rows, options, &report);
    if (!summary.stoppedBy.Ok())
        run.stoppedBecause = summary.stoppedBy.Text();
    run.attempted = report.attempted;
    run.failures = report.failures;
    run.written = report.written;
    run.skipped = report.skipped;
    run.firstFailure = report.firstFailure;
    run.stopped = report.stoppedByProgress;
    return run;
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

std::string VeskManager::OutputNameFor(int index) const
{
    const FileList* row = Row(index);
    if (!row)
        return std::string();
    EntryJob job = JobForRow(*row, (options & OPT_DECOMPRESS) != 0, (options & OPT_CONVERT_BITMAPS) != 0, picture);
    std::string name;
    OutputPathFor(row->filename, "", name, job);
    return name;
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

void VeskManager::ShowStatusText(const wxString& text, bool urgent)
{
    showStatus(text, urgent);
}

void VeskManager::showStatus(const wxString& text, bool urgent)
{
    statusText = text;
    if (frame)
        frame->ShowProgress(text, urgent);
}
