// SPDX-License-Identifier: GPL-2.0-or-later
// The Test archive command: every row of the table decoded in memory through the core's
// batch path, with the progress dialog, then a dialog of the result.
#include <numeric>
#include <vector>

#include "app/listview/filelistctrl.h"
#include "app/progress/commandrun.h"
#include "app/testarchive/testresultdialog.h"
#include "app/vezarazoz.h"
#include "archive/batch.h"
#include "format/safename.h"
#include "support/logger.h"

namespace {

wxString failureReason(const BatchRowResult& row)
{
    switch (row.status.code) {
    case Code::ArchiveMissing: return "missing archive file";
    // The decoder's own reason where it gave one: "zlib: invalid distance too far back ...".
    case Code::Damaged: return row.status.detail.empty() ? wxString("damaged") : wxString::FromUTF8(row.status.detail.c_str());
    case Code::OutsideArchive: return "outside its archive";
    default: return wxString::FromUTF8(row.status.Text().c_str());
    }
}

// The rows that failed the test, each logged as it comes.
struct TestFailures {
    VeskManager& manager;
    std::vector<TestFailure> failures;

    void RowDone(const BatchRowResult& row)
    {
        if (row.status.Ok())
            return;
        TestFailure f{row.index, ArchiveText(manager.GetFilename(row.index)),
                      ArchiveText(manager.GetVeskname(row.index)), failureReason(row)};
        std::string line = std::string("Test failed: ") + std::string(f.name.utf8_str()) + " in " +
                           std::string(f.archive.utf8_str()) + ": " + std::string(f.reason.utf8_str());
        GetLogger()->WriteError(HtmlEscape(line.c_str()).c_str());
        failures.push_back(f);
    }
};

} // namespace

void VEZarazozFrame::onTestArchive(wxCommandEvent& event)
{
    (void)event;
    if (!manager->fileTable) {
        ReportError("Open an archive first: there is nothing to test.", 0);
        return;
    }
    int total = manager->fileCount;
    std::vector<int> rows(static_cast<size_t>(total));
    std::iota(rows.begin(), rows.end(), 0);
    BatchOptions options;
    options.checkOnly = true;
    CommandRun run(*this, "Test archive", "Testing", rows);
    TestFailures test{*manager, {}};
    run.onRowDone = [&test](const BatchRowResult& row) { test.RowDone(row); };
    BatchSummary summary = RunBatch(*manager, rows, options, &run);
    run.Finish();
    GetLogger()->Flush();
    run.TellStopped();
    if (summary.stopped && test.failures.empty())
        return;
    // The focus stays in the dialog, ready for the next double-click, and goes to the
    // list once the dialog is closed.
    bool picked = false;
    TestResultDialog result(this, run.RowsDone(), test.failures, [this, &picked](int index) {
        listCtrl->SelectOnly(listCtrl->PositionOf(index));
        picked = true;
    });
    result.SetReportHeading(openedPath, total);
    result.ShowModal();
    if (picked)
        listCtrl->SetFocus();
}
