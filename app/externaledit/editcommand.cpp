// SPDX-License-Identifier: GPL-2.0-or-later
// The Edit menu's "Edit in external program": the focused entry written out and opened in another program, and its saves put back.
#include <cstring>

#include <wx/sizer.h>

#include "app/externaledit/externaledit.h"
#include "app/listview/filelistctrl.h"
#include "app/previewprocess.h"
#include "app/vezarazoz.h"
#include "archive/extraction.h"
#include "format/safename.h"

namespace {

// Without an editor in the configuration file, the desktop opens the file with the
// application the user has chosen for its type.
const char kDesktopOpener[] = "xdg-open";

} // namespace

void VEZarazozFrame::addExternalEdit()
{
    // After the changing commands when they are there, else in a menu of its own.
    if (editMenu) {
        editMenu->AppendSeparator();
    } else {
        editMenu = new wxMenu;
        menuBar->Insert(menuBar->GetMenuCount() - 1, editMenu, "&Edit");
    }
    editMenu->Append(ID_EDIT_IN_PROGRAM, "&Edit in external program\tCtrl+Shift+O",
                     "Open the focused file in another program; its saves can be put into the archive");
    Bind(wxEVT_MENU, &VEZarazozFrame::onEditInProgram, this, ID_EDIT_IN_PROGRAM);
}

void VEZarazozFrame::onEditInProgram(wxCommandEvent& event)
{
    (void)event;
    long pos = listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (pos < 0)
        pos = listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (pos < 0 || pos >= listCtrl->GetItemCount())
        return;
    int index = int(listCtrl->GetItemData(pos));
    const char* name = manager->GetFilename(index);
    if (!name)
        return;
    if (!externalEdits) {
        // Above the rows, below the filter bar, whether the list or the gallery shows them.
        size_t at = 0;
        const wxSizerItemList& items = bodySizer->GetChildren();
        while (at < items.size() && items[at]->GetWindow() != listCtrl)
            ++at;
        externalEdits.reset(new ExternalEdits(this, bodySizer, at));
        externalEdits->tellError = [this](const wxString& message) { ReportError(message, 0); };
        externalEdits->putBack = [this](const EditedEntry& entry, const wxString& saved) {
            return putBackEdited(entry, saved);
        };
    }
    ScratchCopy copy = WriteScratchCopy(*manager, index, [this](const std::string& n) { return externalEdits->NewScratch(n); });
    setStatus("");
    if (copy.path.empty()) {
        wxString why = copy.failure;
        if (copy.result == EXTRACT_MISSING_ARCHIVE) {
            const char* veskname = manager->GetVeskname(index);
            why = "its archive file " + ArchiveText(veskname ? veskname : "") + " cannot be opened";
        }
        ReportError("Unable to edit " + ArchiveText(name) + ": " + why + ".", 0);
        return;
    }
    EditedEntry entry;
    entry.archive = manager->openedPath;
    entry.row = index;
    entry.name = name;
    entry.shown = ArchiveText(name);
    entry.path = copy.path;
    std::string editor = app ? FindEditorCommand(app->viewerTable) : std::string();
    externalEdits->Edit(entry, editor.empty() ? wxString(kDesktopOpener) : wxString::FromUTF8(editor.c_str()));
}

bool VEZarazozFrame::putBackEdited(const EditedEntry& entry, const wxString& saved)
{
    if (entry.archive != manager->openedPath) {
        ReportError(entry.shown + " cannot be put back: the archive it came from is no longer open.", 0);
        return false;
    }
    // The rows may have been read anew since, by a save or a reopening: the entry is
    // found by its name when its row now holds another.
    int row = -1;
    const char* atRow = manager->GetFilename(entry.row);
    if (atRow && entry.name == atRow) {
        row = entry.row;
    } else {
        for (int i = 0; i < manager->RowCount() && row < 0; ++i)
            if (const char* n = manager->GetFilename(i))
                if (entry.name == n)
                    row = i;
    }
    if (row < 0) {
        ReportError(entry.shown + " cannot be put back: the archive no longer holds it.", 0);
        return false;
    }
    if (!putBackFromEditor) {
        ReportError(entry.shown + " cannot be put back: this window cannot change archives.", 0);
        return false;
    }
    return putBackFromEditor(row, saved);
}
