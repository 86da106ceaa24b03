// The extraction commands of the main window.
#include <cstdio>

#include <wx/dirdlg.h>

#include "app/listview/filelistctrl.h"
#include "app/vezarazoz.h"
#include "archive/extraction.h"

void VEZarazozFrame::onExtract(wxCommandEvent& event)
{
    (void)event;
    long n = listCtrl->GetItemCount();
    FileList** table = manager->fileTable;
    int failures = 0;
    // Display order, selected rows only; each row names its table row by its item data.
    for (long pos = listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); pos != -1 && pos < n;
         pos = listCtrl->GetNextItem(pos, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        long index = listCtrl->GetItemData(pos);
        int result = manager->ExtractFile(int(index), nullptr);
        if (result == EXTRACT_MISSING_ARCHIVE) {
            const char* veskname = table && index >= 0 && index < manager->fileCount ? table[index]->veskname : "";
            if (ReportError(MissingArchiveText(veskname), 1) == 1)
                break;
        } else if (result < 0) {
            // The driver has logged the row; one box at the end tells of them all.
            ++failures;
        }
    }
    setStatus("");
    if (failures > 0)
        ReportError(FailureSummaryText(failures), 0);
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
// failures itself; the status bar keeps its last text.
void VEZarazozFrame::extractAll(Filetype type)
{
    manager->ExtractAllOfType(type);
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
