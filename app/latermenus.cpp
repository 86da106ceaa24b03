// SPDX-License-Identifier: GPL-2.0-or-later
// The menus that came after the fixed ones: View, Select, Test archive in Tools and the
// recent archives of File, with the selection and recent-archive commands.
#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include <wx/listctrl.h>

#include "app/listview/filelistctrl.h"
#include "app/recent/recentarchives.h"
#include "engine/namemask.h"
#include "app/vezarazoz.h"

// The menus are built from menuBar, toolsMenu and fileMenu, so those must exist before this runs.
void VEZarazozFrame::addLaterMenus()
{
    viewMenu = new wxMenu;
    viewMenu->Append(ID_QUICK_VIEW, "&Quick view\tF3", "Show the focused file in a window of its own");
    viewMenu->Append(ID_FILTER, "&Filter\tCtrl+F", "Show only the files whose names contain a text, or of one type");
    addGalleryMenu();

    selectMenu = new wxMenu;
    selectMenu->Append(ID_SELECT_ALL, "Select &all\tCtrl+A", "Select every file");
    selectMenu->Append(ID_SELECT_BY_MASK, "&Select by mask...", "Select the files whose names match a mask");
    selectMenu->Append(ID_DESELECT_BY_MASK, "&Deselect by mask...", "Deselect the files whose names match a mask");
    selectMenu->Append(ID_INVERT_SELECTION, "&Invert selection", "Select the files that are not selected");

    toolsMenu->Append(ID_TEST_ARCHIVE, "&Test archive", "Check that every file of the archive can be read");

    // The new menus go before the last menu. For example, with File, Tools and a third menu (count
    // 3), View is inserted at 2, Select at 3, and the third menu moves to 4.
    size_t help = menuBar->GetMenuCount() - 1;
    menuBar->Insert(help, viewMenu, "&View");
    menuBar->Insert(help + 1, selectMenu, "&Select");

    Bind(wxEVT_MENU, &VEZarazozFrame::onSelectByMask, this, ID_SELECT_BY_MASK);
    Bind(wxEVT_MENU, &VEZarazozFrame::onDeselectByMask, this, ID_DESELECT_BY_MASK);
    Bind(wxEVT_MENU, &VEZarazozFrame::onInvertSelection, this, ID_INVERT_SELECTION);
    // One handler serves the whole range of recent-archive IDs. It finds the path from the event's
    // ID.
    Bind(wxEVT_MENU, &VEZarazozFrame::onRecentArchive, this, ID_RECENT_FIRST, ID_RECENT_LAST);
    Bind(wxEVT_MENU, &VEZarazozFrame::onQuickView, this, ID_QUICK_VIEW);
    Bind(wxEVT_MENU, &VEZarazozFrame::onTestArchive, this, ID_TEST_ARCHIVE);
    Bind(wxEVT_MENU, &VEZarazozFrame::onFilter, this, ID_FILTER);
    // The list's own table leaves these two to its parent.
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &VEZarazozFrame::onItemActivated, this);
    Bind(wxEVT_LIST_ITEM_FOCUSED, &VEZarazozFrame::onItemFocused, this);

    // The settings are open by now (start-up opens them before the window); without
    // them the list lasts for this run only.
    recent.reset(new RecentArchives(fileMenu, ID_EXIT, ID_RECENT_FIRST, [] { return wxConfigBase::Get(false); }));
}

// The dialog starts with the last mask entered. Cancelling returns false and leaves both mask and
// lastMask unchanged. OK remembers the value, even when it is empty.
bool VEZarazozFrame::askMask(const wxString& title, wxString& mask)
{
    wxTextEntryDialog dialog(this, "Names such as *.BMP or PIC?Z.* (several separated by ;):", title, lastMask);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    mask = dialog.GetValue();
    lastMask = mask;
    return true;
}

void VEZarazozFrame::onSelectByMask(wxCommandEvent& event)
{
    (void)event;
    wxString mask;
    // The same mask dialog serves both commands. The second argument of SelectByMask chooses
    // between selecting and deselecting the matching rows.
    if (askMask("Select by mask", mask))
        listCtrl->SelectByMask(NameMask(mask), true);
}

void VEZarazozFrame::onDeselectByMask(wxCommandEvent& event)
{
    (void)event;
    wxString mask;
    if (askMask("Deselect by mask", mask))
        listCtrl->SelectByMask(NameMask(mask), false);
}

void VEZarazozFrame::onInvertSelection(wxCommandEvent& event)
{
    (void)event;
    listCtrl->InvertSelection();
}

void VEZarazozFrame::onRecentArchive(wxCommandEvent& event)
{
    wxString path = recent->PathFor(event.GetId());
    // An ID with no recent entry yields an empty path, and then nothing happens.
    if (path.empty())
        return;
    // An archive that has gone is taken off the list and reported, not opened. The next File menu
    // no longer offers it.
    if (!wxFileExists(path)) {
        recent->Remove(path);
        wxMessageDialog box(this, wxString::Format("%s is no longer there; it has been taken off the recent archives.", path),
                            "Recent archives", wxOK | wxICON_INFORMATION);
        box.ShowModal();
        return;
    }
    OpenArchive(path);
}
