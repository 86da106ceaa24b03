// SPDX-License-Identifier: GPL-2.0-or-later
// Changing the open archive from the window: the Edit menu, Save and Save as..., files
// dropped on the rows, and the question about changes not saved.
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <unistd.h>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "app/dialogfolders.h"
#include "app/edit/pendingedits.h"
#include "app/edit/pendingscratch.h"
#include "app/gallery/thumbgallery.h"
#include "app/listview/filelistctrl.h"
#include "app/progress/commandrun.h"
#include "app/quickview/quickviewframe.h"
#include "app/vezarazoz.h"
#include "format/safename.h"

namespace {

// Row names are byte strings; they are shown only through ArchiveText, and typed names go back in
// through ArchiveFileBytes.
wxString fromBytes(const std::string& s) { return ArchiveText(s.c_str()); }

// E.g. 1 gives "1 change", 0 gives "0 changes" and 3 gives "3 changes".
wxString changesText(int n) { return wxString::Format(n == 1 ? "%d change" : "%d changes", n); }

// The extension is compared without regard to case: "DATA.VSK" counts, but "data.vsk.bak" does
// not.
bool isArchiveName(const wxString& path)
{
    return wxFileName(path).GetExt().Lower() == "vsk";
}

} // namespace

// Builds the Edit menu just before the last menu of the bar, adds Save and Save as... to File, and
// creates the pending edits and their scratch space. Until this has run, edits is null and every
// edit command does nothing.
void VEZarazozFrame::addEditMenu()
{
    editMenu = new wxMenu;
    editMenu->Append(ID_EDIT_REPLACE, "&Replace with file...", "Put the content of a file in place of the focused file");
    editMenu->Append(ID_EDIT_ADD, "&Add files...", "Add files to the archive");
    editMenu->Append(ID_EDIT_RENAME, "Re&name\tF2", "Rename the focused file");
    editMenu->Append(ID_EDIT_REMOVE, "Re&move\tDel", "Remove the selected files from the archive");
    editMenu->AppendSeparator();
    editMenu->Append(ID_EDIT_UNDO, "&Undo\tCtrl+Z", "Take back the last change not saved");
    editMenu->Append(ID_EDIT_REDO, "Re&do\tCtrl+Y", "Make the change taken back again");
    menuBar->Insert(menuBar->GetMenuCount() - 1, editMenu, "&Edit");

    // Saving belongs with the archive commands of File, after the extraction ones.
    size_t at = 0;
    // If neither item is found, at stays 0 and the save items go right after the first item of
    // File.
    if (!fileMenu->FindChildItem(ID_EXTRACT_TO, &at))
        fileMenu->FindChildItem(ID_DECOMPRESS, &at);
    // The separator takes at + 1, so Save and Save as... follow at at + 2 and at + 3.
    fileMenu->InsertSeparator(at + 1);
    fileMenu->Insert(at + 2, ID_SAVE, "&Save\tCtrl+S", "Write the changes into the archive");
    fileMenu->Insert(at + 3, ID_SAVE_AS, "Save &as...\tCtrl+Shift+S", "Write the archive with its changes to another file");

    Bind(wxEVT_MENU, &VEZarazozFrame::onEditReplace, this, ID_EDIT_REPLACE);
    Bind(wxEVT_MENU, &VEZarazozFrame::onEditAdd, this, ID_EDIT_ADD);
    Bind(wxEVT_MENU, &VEZarazozFrame::onEditRename, this, ID_EDIT_RENAME);
    Bind(wxEVT_MENU, &VEZarazozFrame::onEditRemove, this, ID_EDIT_REMOVE);
    Bind(wxEVT_MENU, &VEZarazozFrame::onEditUndo, this, ID_EDIT_UNDO);
    Bind(wxEVT_MENU, &VEZarazozFrame::onEditRedo, this, ID_EDIT_REDO);
    Bind(wxEVT_MENU, &VEZarazozFrame::onSave, this, ID_SAVE);
    Bind(wxEVT_MENU, &VEZarazozFrame::onSaveAs, this, ID_SAVE_AS);
    Bind(wxEVT_CLOSE_WINDOW, &VEZarazozFrame::onCloseWindow, this);
    // Bound on the application as well, so the question about unsaved changes is asked whichever
    // of the two receives the end-of-session query.
    Bind(wxEVT_QUERY_END_SESSION, &VEZarazozFrame::onQueryEndSession, this);
    if (wxTheApp)
        wxTheApp->Bind(wxEVT_QUERY_END_SESSION, &VEZarazozFrame::onQueryEndSession, this);

    edits.reset(new PendingEdits);
    scratch.reset(new PendingScratch);
    // A file saved in another program comes back as Replace with file... would put it.
    putBackFromEditor = [this](int row, const wxString& path) { return ReplaceFromFile(row, path); };
    // Nothing can be undone yet, so Undo and Redo start disabled.
    updateEditItems();
}

// Adds the edit commands to a popup menu; rows says whether the menu is about rows. open needs an
// archive path, and Undo and Redo also need the writer to be open.
void VEZarazozFrame::addEditItems(wxMenu& menu, bool rows)
{
    bool open = edits && !editablePath.empty();
    menu.AppendSeparator();
    menu.Append(ID_EDIT_REPLACE, "&Replace with file...", "Put the content of a file in place of the focused file");
    menu.Append(ID_EDIT_ADD, "&Add files...", "Add files to the archive");
    menu.Append(ID_EDIT_RENAME, "Re&name\tF2", "Rename the focused file");
    menu.Append(ID_EDIT_REMOVE, "Re&move\tDel", "Remove the selected files from the archive");
    menu.AppendSeparator();
    menu.Append(ID_EDIT_UNDO, "&Undo\tCtrl+Z", "Take back the last change not saved");
    menu.Append(ID_EDIT_REDO, "Re&do\tCtrl+Y", "Make the change taken back again");
    menu.Enable(ID_EDIT_REPLACE, open && rows);
    menu.Enable(ID_EDIT_ADD, open);
    menu.Enable(ID_EDIT_RENAME, open && rows);
    menu.Enable(ID_EDIT_REMOVE, open && rows);
    menu.Enable(ID_EDIT_UNDO, open && edits->IsOpen() && edits->CanUndo());
    menu.Enable(ID_EDIT_REDO, open && edits->IsOpen() && edits->CanRedo());
}

bool VEZarazozFrame::HasPendingChanges() const
{
    return edits && edits->Changed();
}

// Table row of the focused list item, or of the first selected item when none has focus; the item
// data turns a display position into a table row. -1 when there is neither.
int VEZarazozFrame::focusedTableRow() const
{
    long pos = listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (pos < 0)
        pos = listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return pos >= 0 ? int(listCtrl->GetItemData(pos)) : -1;
}

// Selected rows in display order; with no selection, the focused row alone; empty when there is
// neither.
std::vector<int> VEZarazozFrame::editRows() const
{
    std::vector<int> rows;
    for (long pos : listCtrl->SelectedPositions())
        rows.push_back(int(listCtrl->GetItemData(pos)));
    if (rows.empty() && focusedTableRow() >= 0)
        rows.push_back(focusedTableRow());
    return rows;
}

// Opens the writer on the first change and returns true at once while it stays open. It fails with
// a message when no archive is open, when the writer cannot open the file, or when the file no
// longer matches the list.
bool VEZarazozFrame::StartEditing()
{
    if (!edits)
        return false;
    if (edits->IsOpen())
        return true;
    if (editablePath.empty()) {
        ReportError("Open an archive first: changes are made to an open archive.", 0);
        return false;
    }
    Status st;
    {
        // The busy cursor ends with this block, before any error message is shown.
        wxBusyCursor busy;
        st = edits->Open(std::string(editablePath.fn_str()));
    }
    wxString name = wxFileName(editablePath).GetFullName();
    if (!st.Ok()) {
        ReportError("This archive cannot be changed: " + wxString::FromUTF8(st.Text().c_str()), 0);
        return false;
    }
    // The writer reads the file as it is now: it must list the rows the window shows.
    bool same = edits->RowCount() == manager->RowCount();
    for (int i = 0; same && i < edits->RowCount(); ++i) {
        const char* shown = manager->GetFilename(i);
        same = shown && edits->Row(i)->name.compare(0, std::string::npos, shown) == 0;
    }
    if (!same) {
        edits->Close();
        ReportError(name + " has changed on disk since it was opened; open it again to change it.", 0);
        return false;
    }
    return true;
}

// Every command first needs an archive that the writer can change.
static bool editable(VEZarazozFrame& frame)
{
    return frame.StartEditing();
}

void VEZarazozFrame::onEditReplace(wxCommandEvent& event)
{
    (void)event;
    if (!editable(*this))
        return;
    // The focused row, or the first selected one, is the row that is replaced.
    int row = focusedTableRow();
    const PendingRow* r = edits->Row(row);
    if (!r) {
        ReportError("Choose the file to replace in the list first.", 0);
        return;
    }
    // The dialog starts where the last Replace ended, separately from Add.
    wxFileDialog dialog(this, "Replace " + fromBytes(r->name) + " with", LastDialogFolder("Replace"), "",
                        "All files (*.*)|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    RememberDialogFolder("Replace", dialog.GetPath());
    ReplaceFromFile(row, dialog.GetPath());
}

// Also used when a file edited in another program comes back. Returns true only when the
// replacement was recorded; rows already removed cannot be replaced.
bool VEZarazozFrame::ReplaceFromFile(int row, const wxString& path)
{
    if (!editable(*this))
        return false;
    const PendingRow* r = edits->Row(row);
    if (!r || r->removed) {
        ReportError("There is no such file in the archive to replace.", 0);
        return false;
    }
    wxString name = fromBytes(r->name);
    EditBytes bytes, original, content;
    std::string note, reason;
    if (!ReadWholeFile(std::string(path.fn_str()), bytes, reason)) {
        ReportError("Cannot replace " + name + ":\n" + path + ": " + wxString::FromUTF8(reason.c_str()), 0);
        return false;
    }
    // A picture going back keeps the unexamined bytes of the game bitmap it replaces.
    const EditBytes* keep = nullptr;
    // Bytes to keep come from the row's pending content if it was changed before, otherwise from
    // the archive's original; added rows have no original, and if reading the original fails,
    // nothing is kept.
    if (r->content)
        keep = r->content.get();
    else if (!r->added && edits->OriginalContent(row, original).Ok())
        keep = &original;
    // Turns the file's bytes into the row's new content by the row's name, using the picture
    // view's fullRange setting; note is a remark for the status bar, reason the text of a failure.
    if (!EntryContentFromFile(r->name, std::move(bytes), manager->picture.fullRange, keep, content, note, reason)) {
        ReportError("Cannot replace " + name + " with " + path + ":\n" + wxString::FromUTF8(reason.c_str()), 0);
        return false;
    }
    Status st = edits->Replace(row, std::move(content));
    if (!st.Ok()) {
        ReportError("Cannot replace " + name + ":\n" + wxString::FromUTF8(st.Text().c_str()), 0);
        return false;
    }
    // Refreshes the list, gallery, quick view, title and menus from the changed table.
    PendingChanged();
    if (!note.empty())
        setStatus(name + ": " + wxString::FromUTF8(note.c_str()));
    return true;
}

void VEZarazozFrame::onEditAdd(wxCommandEvent& event)
{
    (void)event;
    if (!editable(*this))
        return;
    wxFileDialog dialog(this, "Add files", LastDialogFolder("Add"), "", "All files (*.*)|*",
                        wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxArrayString paths;
    dialog.GetPaths(paths);
    if (!paths.empty())
        RememberDialogFolder("Add", paths[0]);
    AddFiles(paths);
}

// Adds the files as one batch, all or nothing, and returns true only if something was added. Names
// come from the file names alone, without folders.
bool VEZarazozFrame::AddFiles(const wxArrayString& paths)
{
    if (!editable(*this) || paths.empty())
        return false;
    struct Incoming {
        wxString path;
        std::string name;
        // Index of the row whose name FindSame matches, or -1 for a new name.
        int sameAs;
    };
    std::vector<Incoming> files;
    wxArrayString same;
    for (const wxString& path : paths) {
        Incoming in{path, ArchiveFileBytes(wxFileName(path).GetFullName()), -1};
        in.sameAs = edits->FindSame(in.name);
        if (in.sameAs >= 0) {
            // The row keeps its own name, whatever the letter case of the file's.
            in.name = edits->Row(in.sameAs)->name;
            same.push_back(fromBytes(in.name));
        }
        files.push_back(in);
    }
    // Stays true when there are no duplicate names, so then every file goes in.
    bool replaceSame = true;
    if (!same.empty()) {
        wxString text = same.size() == 1 ? "The archive already holds a file of this name:\n"
                                         : "The archive already holds files of these names:\n";
        // At most 15 names are listed: with 20 duplicates the box shows 15 and "and 5 more".
        size_t shown = std::min<size_t>(same.size(), 15);
        for (size_t i = 0; i < shown; ++i)
            text << "\n    " << same[i];
        if (shown < same.size())
            text << wxString::Format("\n    and %zu more", same.size() - shown);
        text << "\n\nReplace them with the files given, or skip those files?";
        wxMessageDialog box(this, text, "Files of the same name", wxYES_NO | wxCANCEL | wxICON_QUESTION);
        box.SetYesNoCancelLabels("&Replace", "&Skip", "&Cancel");
        int answer = box.ShowModal();
        // Cancel adds nothing; Skip leaves out only the files whose names are already taken.
        if (answer == wxID_CANCEL)
            return false;
        replaceSame = answer == wxID_YES;
    }

    std::vector<NewEntry> entries;
    wxString failures;
    int failed = 0;
    std::vector<std::string> notes;
    for (Incoming& in : files) {
        if (in.sameAs >= 0 && !replaceSame)
            continue;
        EditBytes bytes, original, content;
        std::string note, reason;
        bool ok = ReadWholeFile(std::string(in.path.fn_str()), bytes, reason);
        if (ok) {
            const PendingRow* r = in.sameAs >= 0 ? edits->Row(in.sameAs) : nullptr;
            const EditBytes* keep = nullptr;
            // Same choice of bytes to keep as in ReplaceFromFile, for a file that replaces an
            // existing row.
            if (r && r->content)
                keep = r->content.get();
            else if (r && !r->added && edits->OriginalContent(in.sameAs, original).Ok())
                keep = &original;
            ok = EntryContentFromFile(in.name, std::move(bytes), manager->picture.fullRange, keep, content, note, reason);
        }
        if (!ok) {
            // Only the first 10 failures are listed: with 13, the message shows 10 and "and 3
            // more".
            if (++failed <= 10)
                failures << "\n" << in.path << ": " << wxString::FromUTF8(reason.c_str());
            continue;
        }
        if (!note.empty())
            notes.push_back(in.name + ": " + note);
        entries.push_back({in.name, std::move(content)});
    }
    // Nothing goes in while a file of the lot cannot: the user fixes it and adds them again.
    if (failed > 0) {
        if (failed > 10)
            failures << wxString::Format("\nand %d more", failed - 10);
        ReportError(wxString::Format(failed == 1 ? "%d file cannot be added; nothing was added:" :
                                                   "%d files cannot be added; nothing was added:", failed) + failures,
                    0);
        return false;
    }
    // Every file was skipped as a duplicate: nothing to add and nothing to report.
    if (entries.empty())
        return false;
    Status st = edits->Add(std::move(entries));
    if (!st.Ok()) {
        ReportError("Cannot add the files; nothing was added:\n" + wxString::FromUTF8(st.Text().c_str()), 0);
        return false;
    }
    PendingChanged();
    // Only the first remark is shown; the status bar holds one line.
    if (!notes.empty())
        setStatus(wxString::FromUTF8(notes.front().c_str()));
    return true;
}

void VEZarazozFrame::onEditRename(wxCommandEvent& event)
{
    (void)event;
    if (!editable(*this))
        return;
    StartRename();
}

// In the gallery the new name is asked for in a dialog and applied here; in the list the row's
// label is edited in place, and onRenameEnd applies the name. Does nothing for a missing or
// removed row.
void VEZarazozFrame::StartRename()
{
    int row = focusedTableRow();
    const PendingRow* r = edits ? edits->Row(row) : nullptr;
    if (!r || r->removed)
        return;
    if (ThumbnailsShown()) {
        // The gallery has no text of its own to edit: the name is asked for.
        wxTextEntryDialog dialog(this, "New name:", "Rename " + fromBytes(r->name), fromBytes(r->name));
        if (dialog.ShowModal() != wxID_OK)
            return;
        Status st = edits->Rename(row, ArchiveFileBytes(dialog.GetValue()));
        if (!st.Ok())
            ReportError("Cannot rename " + fromBytes(r->name) + ":\n" + wxString::FromUTF8(st.Text().c_str()), 0);
        else
            PendingChanged();
        return;
    }
    long pos = listCtrl->PositionOf(row);
    // A row with no position in the list cannot be edited in place.
    if (pos < 0)
        return;
    listCtrl->EnsureVisible(pos);
    listCtrl->EditLabel(pos);
}

// The rename runs through CallAfter once this handler has returned and the control has ended its
// edit. row and name are captured by value because the event is gone by then.
void VEZarazozFrame::onRenameEnd(wxListEvent& event)
{
    // The list keeps no texts of its own; the row takes its new name from the changes.
    event.Veto();
    if (event.IsEditCancelled() || !edits)
        return;
    int row = int(listCtrl->GetItemData(event.GetIndex()));
    std::string name = ArchiveFileBytes(event.GetLabel());
    CallAfter([this, row, name] {
        // The row is looked up again because the table may have changed in the meantime.
        const PendingRow* r = edits->Row(row);
        if (!r)
            return;
        wxString old = fromBytes(r->name);
        Status st = edits->Rename(row, name);
        if (!st.Ok()) {
            ReportError("Cannot rename " + old + ":\n" + wxString::FromUTF8(st.Text().c_str()), 0);
            return;
        }
        PendingChanged();
    });
}

void VEZarazozFrame::onEditRemove(wxCommandEvent& event)
{
    (void)event;
    if (!editable(*this))
        return;
    // Selected rows, or the focused one, all removed by a single Remove call.
    std::vector<int> rows = editRows();
    if (rows.empty())
        return;
    Status st = edits->Remove(rows);
    if (!st.Ok()) {
        ReportError("Cannot remove the files:\n" + wxString::FromUTF8(st.Text().c_str()), 0);
        return;
    }
    PendingChanged();
}

void VEZarazozFrame::onEditUndo(wxCommandEvent& event)
{
    (void)event;
    // The view is refreshed only when something was actually taken back.
    if (edits && edits->Undo())
        PendingChanged();
}

void VEZarazozFrame::onEditRedo(wxCommandEvent& event)
{
    (void)event;
    if (edits && edits->Redo())
        PendingChanged();
}

// Shows the pending changes everywhere: the scratch space puts them into the manager's table, and
// each row gets its mark. The gallery forgets the archive first, because Show changes the table
// its workers read.
void VEZarazozFrame::PendingChanged()
{
    if (!edits || !edits->IsOpen())
        return;
    // The gallery's workers read the table that is about to change.
    if (gallery)
        gallery->ForgetArchive();
    std::string reason;
    if (!scratch->Show(*edits, *manager, reason))
        ReportError("The changes cannot be shown: " + wxString::FromUTF8(reason.c_str()) +
                        "\nThey are kept and will be saved.",
                    0);
    // One mark per writer row, indexed by table row; the list draws the marks on the rows.
    std::vector<unsigned char> marks(size_t(edits->RowCount()), 0);
    for (int i = 0; i < edits->RowCount(); ++i)
        marks[size_t(i)] = static_cast<unsigned char>(edits->MarkOf(i));
    listCtrl->SetRowMarks(std::move(marks));
    listCtrl->TableRowsChanged();
    if (quickView)
        quickView->Reload();
    updateTitle();
    showCounts();
    updateEditItems();
}

// Drops every pending change: the manager's table goes back to the file and the writer is closed,
// so the next change opens it again through StartEditing.
void VEZarazozFrame::ForgetChanges()
{
    if (!edits || !edits->IsOpen())
        return;
    if (gallery)
        gallery->ForgetArchive();
    manager->ClearPendingRows();
    // Read again from the file at the next change.
    edits->Close();
    listCtrl->SetRowMarks({});
    listCtrl->TableRowsChanged();
    if (quickView)
        quickView->Reload();
    updateTitle();
    showCounts();
    updateEditItems();
}

void VEZarazozFrame::updateTitle()
{
    if (archiveTitle.empty()) {
        SetTitle(plainTitle);
        return;
    }
    // E.g. with archiveTitle "data.vsk" and unsaved changes: "data.vsk * - " followed by the plain
    // title.
    SetTitle(archiveTitle + (HasPendingChanges() ? " *" : "") + " - " + plainTitle);
}

void VEZarazozFrame::updateEditItems()
{
    if (!editMenu)
        return;
    // Unlike the popup menu, this ignores whether the writer is open; CanUndo and CanRedo alone
    // decide.
    editMenu->Enable(ID_EDIT_UNDO, edits && edits->CanUndo());
    editMenu->Enable(ID_EDIT_REDO, edits && edits->CanRedo());
}

// True when the caller may go on: there are no changes, they were saved, or the user chose Don't
// save. False on Cancel or when saving fails.
bool VEZarazozFrame::MayDropChanges()
{
    if (!HasPendingChanges())
        return true;
    wxString name = wxFileName(wxString::FromUTF8(edits->Path().c_str())).GetFullName();
    wxMessageDialog box(this,
                        "Save the changes to " + name + " first?\n\n" + changesText(edits->ChangeCount()) +
                            " not saved will be lost otherwise.",
                        "Changes not saved", wxYES_NO | wxCANCEL | wxICON_WARNING);
    box.SetYesNoCancelLabels("&Save", "Do&n't save", "&Cancel");
    int answer = box.ShowModal();
    if (answer == wxID_YES)
        return SaveChanges();
    return answer == wxID_NO;
}

void VEZarazozFrame::onCloseWindow(wxCloseEvent& event)
{
    // A close that cannot be vetoed goes ahead without the question; Skip lets the default
    // handling close the window.
    if (event.CanVeto() && !MayDropChanges()) {
        event.Veto();
        return;
    }
    event.Skip();
}

void VEZarazozFrame::onQueryEndSession(wxCloseEvent& event)
{
    if (event.CanVeto() && !MayDropChanges()) {
        event.Veto();
        return;
    }
    event.Skip();
}

void VEZarazozFrame::onSave(wxCommandEvent& event)
{
    (void)event;
    if (!editable(*this))
        return;
    SaveChanges();
}

void VEZarazozFrame::onSaveAs(wxCommandEvent& event)
{
    (void)event;
    if (!editable(*this))
        return;
    wxFileName current(wxString::FromUTF8(edits->Path().c_str()));
    wxFileDialog dialog(this, "Save archive as", current.GetPath(), current.GetFullName(),
                        "RA3 Archive (*.vsk)|*.vsk|All files (*.*)|*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Both paths are made absolute before comparing, so picking the archive itself counts as a
    // plain Save; an empty outPath means writing in place.
    wxFileName chosen(dialog.GetPath());
    chosen.MakeAbsolute();
    current.MakeAbsolute();
    SaveChanges(chosen.GetFullPath() == current.GetFullPath() ? wxString() : chosen.GetFullPath());
}

bool VEZarazozFrame::SaveChanges(const wxString& outPath)
{
    if (!StartEditing())
        return false;
    const std::string archive = edits->Path();
    wxString name = wxFileName(wxString::FromUTF8(archive.c_str())).GetFullName();
    // Nothing to write: the archive stays as it is, not even touched.
    if (!edits->Changed() && outPath.empty()) {
        setStatus("No changes to save.");
        return true;
    }

    // The changed rows are handed to the progress run.
    std::vector<int> changed;
    for (int i = 0; i < edits->RowCount(); ++i)
        if (edits->MarkOf(i) != RowMark::None)
            changed.push_back(i);

    SaveOptions options;
    options.outPath = std::string(outPath.fn_str());
    std::atomic<bool> cancel{false};
    // Cancel stops the save before the written file takes the archive's place: the file
    // fails its read-back, and the original stays as it was.
    options.beforeReadBack = [&cancel](const std::string& temp) {
        if (cancel && truncate(temp.c_str(), 0) != 0) {
        }
    };
    Status status;
    SaveReport report;
    std::atomic<bool> done{false};
    {
        CommandRun run(*this, "Saving " + name, "Saving", changed);
        // Save runs on a worker thread while this thread updates the progress every 20 ms; Step
        // returns false when the user cancels. The worker captures locals by reference, so it is
        // joined before they go out of scope.
        std::thread worker([&] {
            status = edits->Save(options, &report);
            done = true;
        });
        while (!done) {
            if (!run.Step(0, name.utf8_str(), 0))
                cancel = true;
            wxMilliSleep(20);
        }
        worker.join();
        run.Finish();
    }
    if (!status.Ok()) {
        // Any failure after Cancel was pressed is reported as a cancelled save.
        if (cancel) {
            setStatus("Saving cancelled; " + name + " is unchanged.");
            return false;
        }
        ReportError("Cannot save " + name + ":\n" + wxString::FromUTF8(status.Text().c_str()) +
                        "\n\nThe archive is unchanged, and the changes are still there to be saved.",
                    0);
        return false;
    }

    // The archive as written, shown as the old one was.
    ReopenKeepingView(wxString::FromUTF8(edits->Path().c_str()));
    wxString text = wxString::Format("Saved %s: ", wxFileName(wxString::FromUTF8(edits->Path().c_str())).GetFullName()) +
                    changesText(int(report.changes.size())) + ".";
    // backupPath is filled only when the save kept the original under another name.
    if (!report.backupPath.empty())
        text << " The original is kept as " << wxFileName(wxString::FromUTF8(report.backupPath.c_str())).GetFullName()
             << ".";
    setStatus(text);
    return true;
}

// Reopens the archive and restores the selection, focus, top row and sort order by file name,
// since row positions change. With duplicate names, every row with a selected name is selected,
// and focus and top go to the first match.
void VEZarazozFrame::ReopenKeepingView(const wxString& path)
{
    // What the list shows, by name: the rows' places change with the archive.
    struct Shown {
        std::set<std::string> selected;
        std::string focused, top;
        int column;
        bool ascending;
    } shown;
    auto nameAt = [this](long pos) {
        const char* n = manager->GetFilename(int(listCtrl->GetItemData(pos)));
        return std::string(n ? n : "");
    };
    for (long pos : listCtrl->SelectedPositions())
        shown.selected.insert(nameAt(pos));
    long focus = listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (focus >= 0)
        shown.focused = nameAt(focus);
    // GetTopItem is asked only when the list has items; otherwise top stays "".
    if (listCtrl->GetItemCount() > 0)
        shown.top = nameAt(listCtrl->GetTopItem());
    shown.column = listCtrl->SortColumn();
    shown.ascending = listCtrl->SortAscending();

    reopening = true;
    OpenArchive(path);
    reopening = false;
    // The old sort is applied again before positions are matched, so the top and focused rows are
    // found in the order shown.
    if (shown.column >= 0)
        listCtrl->SortByColumn(shown.column, shown.ascending);
    long count = listCtrl->GetItemCount();
    std::vector<char> flags(size_t(count), 0);
    long focusAt = -1, topAt = -1;
    for (long pos = 0; pos < count; ++pos) {
        const char* raw = manager->GetFilename(int(listCtrl->GetItemData(pos)));
        if (!raw)
            continue;
        if (!shown.selected.empty() && shown.selected.count(raw))
            flags[size_t(pos)] = 1;
        if (focusAt < 0 && shown.focused == raw)
            focusAt = pos;
        if (topAt < 0 && shown.top == raw)
            topAt = pos;
    }
    listCtrl->SetShownSelection(flags, focusAt, topAt);
    if (ThumbnailsShown())
        gallery->RowsChanged();
}

// Sorts dropped files into archives and other files by extension. With an archive open, other
// files are added; when both kinds are dropped, the user chooses, and Add files adds all of them,
// archives included. Only the first archive is ever opened.
void VEZarazozFrame::FilesDropped(const wxArrayString& files)
{
    if (files.empty())
        return;
    wxArrayString archives, others;
    for (const wxString& f : files)
        (isArchiveName(f) ? archives : others).push_back(f);
    // With no archive open, whatever was dropped is opened, as it always was.
    if (others.empty() || !edits || editablePath.empty()) {
        // With no archive among the files, the first dropped file is opened instead.
        OpenArchive(archives.empty() ? files[0] : archives[0]);
        return;
    }
    if (archives.empty()) {
        AddFiles(others);
        return;
    }
    wxMessageDialog box(this,
                        wxString::Format("%zu archive(s) and %zu other file(s) were dropped.\n\n"
                                         "Open %s, or add all of them to the open archive?",
                                         archives.size(), others.size(), wxFileName(archives[0]).GetFullName()),
                        "Open or add?", wxYES_NO | wxCANCEL | wxICON_QUESTION);
    box.SetYesNoCancelLabels("&Open archive", "&Add files", "&Cancel");
    int answer = box.ShowModal();
    if (answer == wxID_YES)
        OpenArchive(archives[0]);
    else if (answer == wxID_NO)
        AddFiles(files);
}
