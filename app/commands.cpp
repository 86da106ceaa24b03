// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction commands of the main window.
#include <cstdio>

#include <wx/dirdlg.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>

#include "app/listview/filelistctrl.h"
#include "app/progress/commandrun.h"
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
    CommandRun run(*this, "Extract selected files", "Extracting", rows);
    ExtractRowsResult result = manager->ExtractRows(rows, &run, run.AskMissing());
    run.Finish();
    setStatus("");
    run.TellExtraction(result);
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

// Every row of the type, selected or not, as the manager's ExtractAllOfType picks them;
// the status bar keeps the driver's text of the last row.
void VEZarazozFrame::extractAll(Filetype type)
{
    std::vector<int> rows;
    for (int i = 0; i < manager->fileCount; ++i)
        if (manager->GetFileType(i) == type)
            rows.push_back(i);
    if (rows.empty())
        return;
    CommandRun run(*this, "Extract all", "Extracting", rows);
    run.TellExtraction(manager->ExtractRows(rows, &run, run.AskMissing()));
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
