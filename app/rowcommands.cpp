// SPDX-License-Identifier: GPL-2.0-or-later
// The rows' own menu, Copy names, Select all of this type, Extract to... and dragging rows out.
#include <cerrno>
#include <cstring>

#include <wx/busyinfo.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "app/dragout/dragout.h"
#include "app/extractto/extracttodialog.h"
#include "app/listview/filelistctrl.h"
#include "app/previewprocess.h"
#include "app/progress/commandrun.h"
#include "app/vezarazoz.h"
#include "archive/extraction.h"
#include "format/safename.h"

std::function<int(wxMenu& menu, wxWindow* over, const wxPoint& where)> VEZarazozFrame::chooseFromRowsMenu;

void VEZarazozFrame::addRowCommands()
{
    // After Decompress files and any option items that follow it, before the recent
    // archives and Exit.
    size_t pos = 0;
    fileMenu->FindChildItem(ID_DECOMPRESS, &pos);
    ++pos;
    while (pos < fileMenu->GetMenuItemCount() && fileMenu->FindItemByPosition(pos)->IsCheck())
        ++pos;
    fileMenu->InsertSeparator(pos++);
    fileMenu->Insert(pos, ID_EXTRACT_TO, "Extract &to...\tCtrl+E",
                     "Extract the selected files (all when none is selected) into a folder you choose");

    Bind(wxEVT_MENU, &VEZarazozFrame::onExtractTo, this, ID_EXTRACT_TO);
    Bind(wxEVT_MENU, &VEZarazozFrame::onCopyNames, this, ID_COPY_NAMES);
    Bind(wxEVT_MENU, &VEZarazozFrame::onSelectOfType, this, ID_SELECT_OF_TYPE);
    // A right-click, the Menu key and Shift+F10 all come as this event.
    listCtrl->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
        wxPoint where = event.GetPosition();
        ShowRowsMenu(listCtrl, where == wxDefaultPosition ? where : listCtrl->ScreenToClient(where));
    });
    listCtrl->Bind(wxEVT_LIST_BEGIN_DRAG, [this](wxListEvent&) { DragOutSelected(listCtrl); });
}

wxMenu* VEZarazozFrame::RowsMenu()
{
    wxMenu* menu = new wxMenu;
    menu->Append(ID_QUICK_VIEW, "&Quick view", "Show the focused file in a window of its own");
    menu->Append(ID_EXTRACT, "E&xtract selected files", "");
    menu->Append(ID_EXTRACT_TO, "Extract &to...", "Extract the selected files into a folder you choose");
    menu->Append(ID_PREVIEW, "&Preview file", "Preview the selected file");
    menu->AppendSeparator();
    menu->Append(ID_COPY_NAMES, "&Copy names", "Copy the names of the selected files, one a line");
    menu->Append(ID_SELECT_OF_TYPE, "Select all of this t&ype", "Select every file of the focused file's type");
    bool any = listCtrl->GetSelectedItemCount() > 0;
    bool focused = listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED) >= 0;
    addEditItems(*menu, focused || any);
    menu->AppendSeparator();
    menu->Append(ID_EDIT_IN_PROGRAM, "&Edit in external program", "Open the focused file in another program");
    menu->Enable(ID_QUICK_VIEW, focused || any);
    menu->Enable(ID_EXTRACT, any);
    menu->Enable(ID_PREVIEW, any);
    menu->Enable(ID_COPY_NAMES, any);
    menu->Enable(ID_SELECT_OF_TYPE, focused || any);
    menu->Enable(ID_EDIT_IN_PROGRAM, focused || any);
    menu->Enable(ID_EXTRACT_TO, listCtrl->GetItemCount() > 0);
    return menu;
}

void VEZarazozFrame::ShowRowsMenu(wxWindow* over, const wxPoint& where)
{
    if (!over)
        over = listCtrl;
    wxPoint at = where;
    // From the keyboard: beside the focused row, where the eye is.
    if (at == wxDefaultPosition && over == listCtrl) {
        long focus = listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
        wxRect rect;
        if (focus >= 0 && listCtrl->GetItemRect(focus, rect))
            at = wxPoint(rect.x + 24, rect.y + rect.height);
        else
            at = wxPoint(8, 8);
    }
    std::unique_ptr<wxMenu> menu(RowsMenu());
    int chosen = chooseFromRowsMenu ? chooseFromRowsMenu(*menu, over, at) : over->GetPopupMenuSelectionFromUser(*menu, at);
    if (chosen == wxID_NONE || chosen < 0 || !menu->IsEnabled(chosen))
        return;
    // The command runs as if chosen from the menu bar, whichever window showed the menu.
    wxCommandEvent command(wxEVT_MENU, chosen);
    command.SetEventObject(this);
    ProcessWindowEvent(command);
}

void VEZarazozFrame::onCopyNames(wxCommandEvent& event)
{
    (void)event;
    wxString names;
    for (long pos : listCtrl->SelectedPositions()) {
        const char* name = manager->GetFilename(int(listCtrl->GetItemData(pos)));
        if (name)
            names << ArchiveText(name) << "\n";
    }
    if (names.empty())
        return;
    wxClipboardLocker locked;
    if (!locked)
        return;
    wxTheClipboard->SetData(new wxTextDataObject(names));
    // The names stay for other programs after this one has gone.
    wxTheClipboard->Flush();
}

void VEZarazozFrame::onSelectOfType(wxCommandEvent& event)
{
    (void)event;
    long pos = listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (pos < 0) {
        std::vector<long> selected = listCtrl->SelectedPositions();
        if (selected.empty())
            return;
        pos = selected.front();
    }
    int index = int(listCtrl->GetItemData(pos));
    if (!manager->Row(index))
        return;
    listCtrl->SelectOfType(manager->GetFileType(index));
}

// The table rows that the commands on "the selected rows" work on, in display order.
static std::vector<int> selectedRows(FileListCtrl* list)
{
    std::vector<int> rows;
    long n = list->GetItemCount();
    for (long pos : list->SelectedPositions())
        if (pos < n)
            rows.push_back(int(list->GetItemData(pos)));
    return rows;
}

// Makes `folder` with the folders above it; "" when done, else why not. wx would show its
// own box for a failure besides the window's.
static wxString folderCannotBeMade(const wxString& folder)
{
    if (wxFileExists(folder))
        return "a file of that name is there";
    wxLogNull quiet;
    errno = 0;
    if (wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        return wxString();
    int error = errno;
    return error ? wxString::FromUTF8(std::strerror(error)) : wxString("the system refused");
}

void VEZarazozFrame::onExtractTo(wxCommandEvent& event)
{
    (void)event;
    std::vector<int> rows = selectedRows(listCtrl);
    if (rows.empty())
        for (long pos = 0, n = listCtrl->GetItemCount(); pos < n; ++pos)
            rows.push_back(int(listCtrl->GetItemData(pos)));
    if (rows.empty() || !manager->fileTable)
        return;

    wxString start = extractToFolder.empty() ? manager->extractToPath : extractToFolder;
    if (start.empty() || !wxDirExists(start))
        start = wxGetCwd();
    wxString folder;
    {
        ExtractToDialog dialog(this, start, extractToExisting, int(rows.size()));
        if (dialog.ShowModal() != wxID_OK)
            return;
        folder = dialog.Folder();
        extractToExisting = dialog.Existing();
    }
    if (folder.empty())
        return;
    wxFileName absolute = wxFileName::DirName(folder);
    absolute.MakeAbsolute();
    folder = absolute.GetPath();
    // A folder typed into the dialog that is not there yet is made, as file managers do.
    if (!wxDirExists(folder)) {
        wxString why = folderCannotBeMade(folder);
        if (!why.empty()) {
            ReportError(wxString::Format("The folder %s cannot be made: %s.", folder, why), 0);
            return;
        }
    }
    extractToFolder = folder;

    CommandRun run(*this, "Extract to", "Extracting", rows);
    ExtractRowsResult result =
        manager->ExtractRowsInto(rows, std::string(folder.utf8_str()), extractToExisting, &run, run.AskMissing());
    run.Finish();
    setStatus("");
    ExtractSummaryDialog summary(this, ExtractSummaryText(folder, result));
    if (summary.ShowModal() == ExtractSummaryDialog::ID_OPEN_FOLDER)
        OpenFolder(folder);
}

void VEZarazozFrame::OpenFolder(const wxString& folder)
{
    wxString failed = "No file manager could be started for " + folder;
    if (openFolder) {
        if (!openFolder(folder))
            ReportError(failed, 0);
        return;
    }
    (new WatchedProcess(ViewerCommandLine(folderCommand.utf8_str(), folder), failed))->Start();
}

DragOutFiles* VEZarazozFrame::DragDataForSelected(std::shared_ptr<DragOutRun>* outcome)
{
    std::vector<int> rows = selectedRows(listCtrl);
    if (rows.empty() || !manager->fileTable)
        return nullptr;
    auto run = std::make_shared<DragOutRun>();
    if (outcome)
        *outcome = run;
    // Written once the drop target asks for the files: on the drop, not when the drag
    // starts. A missing archive file is not asked about while the drag is still going
    // on; its rows are told of afterwards.
    auto write = [this, rows, run]() {
        std::vector<std::string> written;
        run->folder = DragScratch::NewDragFolder();
        if (run->folder.empty())
            return written;
        CommandRun progress(*this, "Drag out", "Writing", rows);
        progress.onRowDone = [&written](const BatchRowResult& r) {
            if (r.status.Ok() && !r.skipped && !r.outPath.empty())
                written.push_back(r.outPath);
        };
        run->result = manager->ExtractRowsInto(rows, run->folder, ExistingFiles::KeepBoth, &progress,
                                               [](const wxString&) { return 0; });
        progress.Finish();
        return written;
    };
    return new DragOutFiles(write);
}

void VEZarazozFrame::DragOutSelected(wxWindow* source)
{
    std::shared_ptr<DragOutRun> run;
    std::unique_ptr<DragOutFiles> files(DragDataForSelected(&run));
    if (!files)
        return;
    wxDropSource dragSource(source ? source : listCtrl);
    dragSource.SetData(*files);
    wxDragResult dropped = dragSource.DoDragDrop(wxDrag_CopyOnly);
    if (!files->Written())
        return;
    setStatus("");
    if (dropped == wxDragNone || dropped == wxDragCancel || dropped == wxDragError) {
        // Nobody took the files: they need not wait for the program's end.
        DragScratch::RemoveFolder(run->folder);
        return;
    }
    size_t count = files->Paths().size();
    setStatus(count == 1 ? wxString("Dragged out 1 file") : wxString::Format("Dragged out %zu files", count));
    int failed = run->result.attempted - run->result.written;
    if (run->folder.empty()) {
        CallAfter([this] {
            ReportError("No scratch folder can be made for the dragged files in " + wxFileName::GetTempDir() + ".", 0);
        });
    } else if (failed > 0) {
        std::string first = run->result.firstFailure;
        CallAfter([this, failed, first] { ReportError(FailureSummaryText(failed, first), 0); });
    }
}
