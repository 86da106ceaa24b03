// The extraction commands of the main window.
#include <cstdio>

#include <wx/dirdlg.h>
#include <wx/msgdlg.h>

#include "app/listview/filelistctrl.h"
#include "app/progress/progressrun.h"
#include "archive/safename.h"
#include "app/vezarazoz.h"
#include "archive/extraction.h"

void VEZarazozFrame::onExtract(wxCommandEvent& event)
{
    (void)event;
    long n = listCtrl->GetItemCount();
    FileList** table = manager->fileTable;
    int failures = 0;
    int total = int(listCtrl->GetSelectedItemCount());
    int done = 0;
    uint64_t bytes = 0;
    ProgressRun run(this, "Extract selected files", "Extracting");
    // Display order, selected rows only; each row names its table row by its item data.
    for (long pos : listCtrl->SelectedPositions()) {
        if (pos >= n)
            break;
        long index = listCtrl->GetItemData(pos);
        run.Step(done, total, ArchiveText(manager->GetFilename(int(index))), bytes);
        if (run.Cancelled())
            break;
        int result = manager->ExtractFile(int(index), nullptr);
        bytes += manager->GetFileSize(int(index));
        if (result == EXTRACT_MISSING_ARCHIVE) {
            const char* veskname = table && index >= 0 && index < manager->fileCount ? table[index]->veskname : "";
            if (ReportError(MissingArchiveText(veskname), 1) == 1)
                break;
        } else if (result < 0) {
            // The driver has logged the row; one box at the end tells of them all.
            ++failures;
        }
        ++done;
    }
    setStatus("");
    if (failures > 0)
        ReportError(FailureSummaryText(failures), 0);
    if (run.Cancelled())
        tellStopped(done, total);
}

void VEZarazozFrame::tellStopped(int done, int total)
{
    wxString text = done == 1 ? wxString::Format("Stopped after 1 of %d entries.", total)
                              : wxString::Format("Stopped after %d of %d entries.", done, total);
    wxMessageDialog box(this, text, "Stopped", wxOK | wxICON_INFORMATION);
    box.ShowModal();
}

void VEZarazozFrame::RowsProgress(int done, int total, const char* name, uint64_t bytes)
{
    if (activeRun)
        activeRun->Step(done, total, ArchiveText(name), bytes);
}

bool VEZarazozFrame::StopRequested()
{
    return activeRun && activeRun->Cancelled();
}

void VEZarazozFrame::onSetExtractToPath(wxCommandEvent& event)
{
    (void)event;
    wxString folder = wxDirSelector("Choose a folder to extract everything to", "", wxDD_DEFAULT_STYLE,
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
// failures itself; the status bar keeps its last text. It reports each row through the
// front end's progress calls and asks there whether to stop.
void VEZarazozFrame::extractAll(Filetype type)
{
    ProgressRun run(this, "Extract all", "Extracting");
    activeRun = &run;
    manager->ExtractAllOfType(type);
    activeRun = nullptr;
    if (manager->lastStopped) {
        int total = 0;
        for (int i = 0; i < manager->fileCount; ++i)
            total += manager->GetFileType(i) == type ? 1 : 0;
        tellStopped(manager->lastDone, total);
    }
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
