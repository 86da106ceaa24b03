// SPDX-License-Identifier: GPL-2.0-or-later
// The Preview command: each selected entry goes into a scratch file of its own name in
// the program's scratch folder and is handed to the viewer that "vezarazoz.cfg" names
// for its type.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "app/listview/filelistctrl.h"
#include "app/previewprocess.h"
#include "app/progress/commandrun.h"
#include "app/vezarazoz.h"
#include "app/dragout/dragout.h"
#include "archive/extraction.h"
#include "format/safename.h"

namespace {

// A scratch file that nothing will show.
void discard(const wxString& scratch)
{
    if (wxFileExists(scratch))
        wxRemoveFile(scratch);
}

// Each viewer is a program of its own, and hundreds at once bring the machine to a
// crawl: more than this many rows are previewed only when the user says so.
const int kPreviewsWithoutAsking = 8;

// Whether the Preview command is to start viewers for `rows` selected rows.
bool confirmManyViewers(wxWindow* parent, int rows)
{
    if (rows <= kPreviewsWithoutAsking)
        return true;
    wxMessageDialog box(parent,
                        wxString::Format("Open %d entries in their viewers?\n\nEach one starts a viewer program of its own.", rows),
                        "Preview file", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    return box.ShowModal() == wxID_YES;
}

// One line of the failure box: the entry's name and why it shows nothing.
wxString previewFailure(const char* name, const wxString& reason)
{
    return ArchiveText(name) + ": " + reason;
}

// The one box of a Preview command in which rows failed.
wxString previewFailureText(const std::vector<wxString>& failures)
{
    if (failures.size() == 1)
        return "Unable to preview " + failures[0] + ".";
    // A box taller than the screen hides its OK button.
    const size_t kListed = 10;
    wxString text = wxString::Format("%zu entries could not be previewed:\n", failures.size());
    for (size_t i = 0; i < failures.size() && i < kListed; ++i)
        text << "\n" << failures[i];
    if (failures.size() > kListed)
        text << wxString::Format("\n... and %zu more.", failures.size() - kListed);
    return text;
}

} // namespace

ScratchCopy WriteScratchCopy(VeskManager& manager, int index, const std::function<std::string(const std::string&)>& newScratch)
{
    ScratchCopy copy;
    std::string safe = manager.OutputNameFor(index);
    if (wxString::FromUTF8(safe.c_str()).empty()) {
        // Not UTF-8: only the name's ASCII part survives into a path the window can use.
        for (char& c : safe)
            if (static_cast<unsigned char>(c) >= 0x80)
                c = '_';
    }
    std::string path = newScratch(safe);
    if (path.empty()) {
        copy.failure = "no scratch file can be made in " + wxFileName::GetTempDir();
        return copy;
    }
    copy.result = manager.ExtractFile(index, path.c_str());
    if (copy.result < 0) {
        // An empty or partial file would look like the entry itself.
        discard(wxString::FromUTF8(path.c_str()));
        copy.failure = wxString::FromUTF8(manager.LastExtractReason().c_str());
        return copy;
    }
    copy.path = path;
    return copy;
}

int VEZarazozApp::OnExit()
{
    ZRPreviewProcess::RemoveLeftovers();
    RemovePreviewScratch();
    DragScratch::RemoveAll();
    // Saves what the window stored; a settings file that cannot be written is no news.
    {
        wxLogNull quiet;
        delete wxConfigBase::Set(nullptr);
    }
    return wxApp::OnExit();
}

int VEZarazozApp::ParseConfigFile(const char* fileName)
{
    return LoadViewerConfig(fileName, viewerTable);
}

void VEZarazozApp::loadViewerTable()
{
    const std::string& path = userFiles.viewerConfig;
    if (!path.empty() && ParseConfigFile(path.c_str()) == 0)
        return;
    // Without a usable file, previews still go to the desktop's viewers.
    std::string defaults;
    for (const char* const* line = DefaultViewerLines(); *line; ++line)
        defaults += *line;
    ParseViewerText(defaults.data(), defaults.size(), viewerTable);
    if (!path.empty())
        userFiles.NoteProblem(path, errno, "using the default viewer table");
}

int VEZarazozApp::OpenViewerForFile(const char* path, Filetype type, const wxString& entry)
{
    char key[VIEWER_KEY_LEN] = {0, 0, 0};
    if (frame && frame->manager)
        frame->manager->FiletypeToExt(type, key);
    wxString scratch = wxString::FromUTF8(path);
    const char* command = FindViewerCommand(viewerTable, key);
    if (!command) {
        discard(scratch);
        return 0;
    }
    ZRPreviewProcess* process = new ZRPreviewProcess(path, command, entry);
    // Without a viewer no end will come to remove the file.
    if (!process->Start())
        discard(scratch);
    return 0;
}

void VEZarazozFrame::onPreview(wxCommandEvent& event)
{
    (void)event;
    long n = listCtrl->GetItemCount();
    if (!confirmManyViewers(this, listCtrl->GetSelectedItemCount()))
        return;
    std::vector<wxString> failures;
    // Display order, selected rows only; each row names its table row by its item data.
    std::vector<int> rows;
    for (long pos = listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); pos != -1 && pos < n;
         pos = listCtrl->GetNextItem(pos, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(int(listCtrl->GetItemData(pos)));
    CommandRun run(*this, "Preview", "Previewing", rows);
    uint64_t bytes = 0;
    for (size_t done = 0; done < rows.size(); ++done) {
        int index = rows[done];
        const char* name = manager->GetFilename(index);
        if (!name)
            continue;
        if (!run.Step(int(done), name, bytes))
            break;
        bytes += manager->Row(index)->size;
        std::printf("Previewing file %s\n", name);

        ScratchCopy copy = WriteScratchCopy(*manager, index, NewPreviewScratch);
        if (copy.result == EXTRACT_MISSING_ARCHIVE) {
            // An empty scratch file would look like an empty entry: the row gets no viewer.
            const char* veskname = manager->GetVeskname(index);
            if (ReportError(MissingArchiveText(veskname ? veskname : ""), 1) == 1)
                break;
            continue;
        }
        if (copy.path.empty()) {
            failures.push_back(previewFailure(name, copy.failure));
            continue;
        }
        app->OpenViewerForFile(copy.path.c_str(), manager->GetFileType(index), ArchiveText(name));
    }
    run.Finish();
    if (!failures.empty())
        ReportError(previewFailureText(failures), 0);
    run.TellStopped();
}
