// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction commands of the main window.
#include <cstdio>

#include <wx/dirdlg.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>

#include "app/listview/filelistctrl.h"
#include "app/progress/progressrun.h"
#include "format/safename.h"
#include "app/vezarazoz.h"
#include "archive/extraction.h"

void VEZarazozFrame::onExtract(wxCommandEvent& event)
{
    (void)event;
    long n = listCtrl->GetItemCount();
    // Display order, selected rows only; each row names its table row by its item data.
    std::vector<int> rows;
    for (long pos : listCtrl->SelectedPositions()) {
        if (pos >= n)
            break;
        rows.push_back(int(listCtrl->GetItemData(pos)));
    }
    ProgressRun run(this, "Extract selected files", "Extracting");
    run.SizeFor(manager->Table(), rows);
    ExtractRowsResult result =
        manager->ExtractRows(rows, &run, [this](const wxString& message) { return ReportError(message, 1); });
    run.Finish();
    setStatus("");
    // The driver has logged each failed row; one box tells of them all.
    if (!result.stoppedBecause.empty())
        ReportError(StoppedRunText(result.stoppedBecause, result.failures), 0);
    else if (result.failures > 0)
        ReportError(FailureSummaryText(result.failures), 0);
    if (result.stopped)
        tellStopped(run.RowsDone(), int(rows.size()));
}

void VEZarazozFrame::tellStopped(int done, int total)
{
    wxString text = done == 1 ? wxString::Format("Stopped after 1 of %d entries.", total)
                              : wxString::Format("Stopped after %d of %d entries.", done, total);
    // The status bar keeps the count once the box has gone; the last name it showed
    // would read as if the run had finished.
    setStatus(text);
    wxMessageDialog box(this, text, "Stopped", wxOK | wxICON_INFORMATION);
    box.ShowModal();
}

BatchObserver* VEZarazozFrame::RunObserver()
{
    return activeRun;
}

void VEZarazozFrame::onSetExtractToPath(wxCommandEvent& event)
{
    (void)event;
    // The chooser opens where the files go now; without a folder of its own it would
    // show the desktop's recent files.
    wxString start = manager->extractToPath;
    if (start.empty() || !wxDirExists(start))
        start = wxGetCwd();
    wxString folder = wxDirSelector("Choose a folder to extract everything to", start, wxDD_DEFAULT_STYLE,
                                    wxDefaultPosition, nullptr);
    if (!folder.empty())
        manager->SetExtractToPath(folder);
}

void VEZarazozFrame::onConvertBitmaps(wxCommandEvent& event)
{
    if (event.IsChecked()) {
        std::printf("Checked!\n");
        manager->EnableOption(OPT_CONVERT_BITMAPS);
    } else {
        std::printf("Unchecked!\n");
        manager->DisableOption(OPT_CONVERT_BITMAPS);
    }
}

void VEZarazozFrame::onDecompress(wxCommandEvent& event)
{
    if (event.IsChecked()) {
        std::printf("Enabling option!\n");
        manager->EnableOption(OPT_DECOMPRESS);
    } else {
        std::printf("Disabling option!\n");
        manager->DisableOption(OPT_DECOMPRESS);
    }
}

// The driver walks the whole table, asks about missing archive files and sums up the
// failures itself; the status bar keeps its last text. The progress dialog is the run's
// observer, reached through RunObserver.
void VEZarazozFrame::extractAll(Filetype type)
{
    ProgressRun run(this, "Extract all", "Extracting");
    // The rows the driver will pick, for the dialog's size.
    std::vector<int> rows;
    for (int i = 0; i < manager->fileCount; ++i)
        if (manager->GetFileType(i) == type)
            rows.push_back(i);
    run.SizeFor(manager->Table(), rows);
    activeRun = &run;
    manager->ExtractAllOfType(type);
    activeRun = nullptr;
    run.Finish();
    if (manager->lastStopped)
        tellStopped(manager->lastDone, run.RowsTotal());
}

void VEZarazozFrame::onExtractBitmaps(wxCommandEvent& event)
{
    (void)event;
    extractAll(FILETYPE_BMP);
}

void VEZarazozFrame::onExtractWavs(wxCommandEvent& event)
{
    (void)event;
    extractAll(FILETYPE_WAV);
}

void VEZarazozFrame::onExtractDocs(wxCommandEvent& event)
{
    (void)event;
    extractAll(FILETYPE_DOC);
}

void VEZarazozFrame::onExtractHTML(wxCommandEvent& event)
{
    (void)event;
    extractAll(FILETYPE_HTM);
}
