// SPDX-License-Identifier: GPL-2.0-or-later
// The Preview command: each selected entry goes into a scratch file in the temporary
// folder and is handed to the viewer that "vezarazoz.cfg" names for its type.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
#include <stdlib.h>
#include <unistd.h>
#endif

#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "app/listview/filelistctrl.h"
#include "app/previewprocess.h"
#include "app/progress/commandrun.h"
#include "app/vezarazoz.h"
#include "app/dragout/dragout.h"
#include "archive/extraction.h"
#include "format/safename.h"

namespace {

// Creates the scratch file for an entry in the temporary folder: a new, empty file whose
// name begins with the name its output takes (the entry's name made safe, so it never
// leaves that folder, ending in ".png" for a picture written as PNG). "" when it cannot
// be made.
wxString createScratch(const std::string& outputName)
{
    std::string safe = outputName;
    if (wxString::FromUTF8(safe.c_str()).empty()) {
        // Not UTF-8: only the name's ASCII part survives into a path the window can use.
        for (char& c : safe)
            if (static_cast<unsigned char>(c) >= 0x80)
                c = '_';
    }
#ifdef _WIN32
    return wxFileName::CreateTempFileName(wxString::FromUTF8(safe.c_str()));
#else
    // The entry's extension also ends the name, for desktop openers that choose the
    // program by the name's ending; wx's own facility would drop it.
    std::string ext;
    size_t dot = safe.rfind('.');
    if (dot != std::string::npos && dot > 0)
        ext = safe.substr(dot);
    std::string folder(wxFileName::GetTempDir().utf8_str());
    std::string path = folder + "/" + safe + "-XXXXXX" + ext;
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    int fd = mkstemps(buffer.data(), int(ext.size()));
    if (fd < 0)
        return wxString();
    close(fd);
    return wxString::FromUTF8(buffer.data());
#endif
}

// A scratch file that no viewer will show.
void discard(const wxString& scratch)
{
    if (wxFileExists(scratch))
        wxRemoveFile(scratch);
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

int VEZarazozApp::OnExit()
{
    ZRPreviewProcess::RemoveLeftovers();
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
    wxString purpose = entry.empty() ? wxString("The viewer could not be started")
                                     : "The viewer for " + entry + " could not be started";
    ZRPreviewProcess* process = new ZRPreviewProcess(path, ViewerCommandLine(command, scratch), purpose);
    // Without a viewer no end will come to remove the file.
    if (!process->Start())
        discard(scratch);
    return 0;
}

void VEZarazozFrame::onPreview(wxCommandEvent& event)
{
    (void)event;
    long n = listCtrl->GetItemCount();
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

        wxString scratch = createScratch(manager->OutputNameFor(index));
        if (scratch.empty()) {
            failures.push_back(previewFailure(name, "no scratch file can be made in " + wxFileName::GetTempDir()));
            continue;
        }
        std::string path(scratch.utf8_str());

        int result = manager->ExtractFile(index, path.c_str());
        if (result < 0)
            discard(scratch);
        if (result == EXTRACT_MISSING_ARCHIVE) {
            // An empty scratch file would look like an empty entry: the row gets no viewer.
            const char* veskname = manager->GetVeskname(index);
            if (ReportError(MissingArchiveText(veskname ? veskname : ""), 1) == 1)
                break;
            continue;
        }
        if (result < 0) {
            failures.push_back(previewFailure(name, wxString::FromUTF8(manager->LastExtractReason().c_str())));
            continue;
        }
        app->OpenViewerForFile(path.c_str(), manager->GetFileType(index), ArchiveText(name));
    }
    run.Finish();
    if (!failures.empty())
        ReportError(previewFailureText(failures), 0);
    run.TellStopped();
}
