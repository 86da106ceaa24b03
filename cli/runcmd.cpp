// SPDX-License-Identifier: GPL-2.0-or-later
// vesk extract and vesk test: batch runs over the rows, with their per-row messages and progress.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <wx/string.h>

#include "archive/batch.h"
#include "archive/veskmanager.h"
#include "cli/commands.h"
#include "cli/progress.h"
#include "cli/selection.h"
#include "cli/textout.h"
#include "cli/vesktool.h"
#include "engine/status.h"

namespace {

using vesk::DataOut;
using vesk::Diag;
using vesk::Escaped;
using vesk::Progress;

// Two codes concern the archive file itself, so they name it (veskname) rather than the entry;
// every other status gives its own text.
std::string RowFailureText(const FileList* row, const Status& status)
{
    if (status.code == Code::ArchiveMissing)
        return "the archive file " + Escaped(row->veskname) + " cannot be opened";
    if (status.code == Code::CannotMap)
        return "the archive file " + Escaped(row->veskname) + " cannot be read";
    return status.Text();
}

// Per-row messages and progress of a batch run.
class RunReport : public BatchObserver {
public:
    // data is used only when testing; extract passes nullptr.
    RunReport(VeskManager& m, bool progressLine, int total, bool testing, DataOut* data)
        : m(m), progress(progressLine, total), testing(testing), data(data)
    {
    }

    void RowDone(const BatchRowResult& r) override
    {
        const FileList* row = m.Row(r.index);
        if (r.status.Ok()) {
            ++ok;
        } else if (testing) {
            const char* word;
            // Test mode sorts each failed row: missing when its archive file cannot be opened or
            // read, otherwise counted as damaged, with OutsideArchive worded outside.
            if (r.status.code == Code::ArchiveMissing || r.status.code == Code::CannotMap) {
                ++missing;
                word = "missing";
            } else {
                ++damaged;
                word = r.status.code == Code::OutsideArchive ? "outside" : "damaged";
            }
            // Each line: escaped name, tab, word, tab, reason.
            AppendTextField(lines, row->filename);
            lines += '\t';
            lines += word;
            lines += '\t';
            lines += RowFailureText(row, r.status);
            lines += '\n';
            // Spilling at 64 KiB sends the report out during a long run while keeping the buffer's
            // size bounded.
            data->Spill(lines, 1 << 16);
        } else {
            ++failures;
            // Rows that failed for the reason that stopped the run were told once.
            if (!r.sameAsStop)
                Diag(Escaped(row->filename) + ": " + RowFailureText(row, r.status));
        }
        // Every row advances the line, whatever its outcome, by the row's size.
        progress.Advance(row->size);
    }
    bool StopRequested() override { return vesk::StopSignals::Requested(); }

    VeskManager& m;
    Progress progress;
    bool testing;
    DataOut* data;
    long ok = 0, damaged = 0, missing = 0, failures = 0;
    std::string lines;
};

bool ProgressLineWanted(const vesk::Options& o)
{
    // With --verbose the core writes its lines to standard error, and a progress line needs a
    // terminal there.
    return !o.quiet && !o.verbose && isatty(2);
}

} // namespace

namespace vesk {

int RunExtract(VeskManager& m, const Options& o)
{
    BatchOptions batch;
    batch.decompress = !o.noDecompress;
    batch.convertBitmaps = !o.noConvert;
    batch.picture.format = o.png ? PictureFormat::Png : PictureFormat::Bmp;
    batch.picture.fullRange = o.fullRange;
    batch.threads = o.jobs;

    std::string dir = o.haveOutDir ? o.outDir : "";
    if (!dir.empty()) {
        // The core carries the folder as UTF-8 text into every output path.
        if (wxString::FromUTF8(dir.c_str()).empty()) {
            Diag(Escaped(dir.c_str()) + ": the output folder's name must be UTF-8");
            return VESK_EXIT_USAGE;
        }
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        // Whether a folder exists afterwards decides, not ec, so an already existing folder
        // passes; ec's message is added only when it was set.
        if (!std::filesystem::is_directory(dir)) {
            Diag(Escaped(dir.c_str()) + ": cannot create the output folder" +
                 (ec ? ": " + ec.message() : std::string()));
            return VESK_EXIT_USAGE;
        }
        batch.outputDir = dir;
    }

    std::vector<int> rows = SelectRows(m, o);

    StopSignals signals;
    long failures;
    BatchSummary summary;
    {
        // The block ends the report, so its Progress destructor clears the line and ClearShown()
        // no longer reaches it before the summary messages.
        RunReport report(m, ProgressLineWanted(o), int(rows.size()), false, nullptr);
        summary = RunBatch(m, rows, batch, &report);
        failures = report.failures;
    }
    // A stop by signal comes first and exits 128 plus the signal's number; a stop for a row's
    // failure is reported with that failure's text.
    if (summary.stopped && StopSignals::Requested()) {
        Diag("stopped after " + std::to_string(summary.done) + " of " + std::to_string(rows.size()) + " entries");
        return StopSignals::ExitStatus();
    }
    if (!summary.stoppedBy.Ok()) {
        Diag("stopped after " + std::to_string(summary.done) + " of " + std::to_string(rows.size()) +
             " entries: " + summary.stoppedBy.Text());
        return VESK_EXIT_FAILURES;
    }
    if (failures > 0)
        Diag(std::to_string(failures) + " of " + std::to_string(rows.size()) + " entries failed");
    return failures ? VESK_EXIT_FAILURES : VESK_EXIT_OK;
}

int RunTest(VeskManager& m, const Options& o, DataOut& data)
{
    // Test checks every row, ignoring patterns and types.
    std::vector<int> rows(m.RowCount());
    for (int i = 0; i < m.RowCount(); ++i)
        rows[i] = i;
    BatchOptions batch;
    batch.checkOnly = true;
    batch.threads = o.jobs;

    StopSignals signals;
    RunReport report(m, ProgressLineWanted(o), m.RowCount(), true, &data);
    BatchSummary summary = RunBatch(m, rows, batch, &report);
    // The progress line is cleared before the buffered lines go to standard output, which may
    // share the terminal.
    report.progress.Clear();
    std::string& buf = report.lines;
    // A stopped test writes the lines so far but no totals line.
    if (summary.stopped && StopSignals::Requested()) {
        data.Write(buf);
        Diag("stopped after " + std::to_string(summary.done) + " of " + std::to_string(rows.size()) + " entries");
        return StopSignals::ExitStatus();
    }
    buf += std::to_string(report.ok) + " ok, " + std::to_string(report.damaged) + " damaged, " +
           std::to_string(report.missing) + " missing\n";
    data.Write(buf);
    return report.damaged || report.missing ? VESK_EXIT_FAILURES : VESK_EXIT_OK;
}

} // namespace vesk
