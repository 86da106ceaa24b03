// The menus that came after the fixed ones: Select and the recent archives of File, with
// the selection and recent-archive commands.
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "app/listview/filelistctrl.h"
#include "app/recent/recentarchives.h"
#include "app/recent/userconfig.h"
#include "app/select/namemask.h"
#include "app/vezarazoz.h"

void VEZarazozFrame::addLaterMenus()
{
    selectMenu = new wxMenu;
    selectMenu->Append(ID_SELECT_ALL, "Select &all\tCtrl+A", "Select every file");
    selectMenu->Append(ID_SELECT_BY_MASK, "&Select by mask...", "Select the files whose names match a mask");
    selectMenu->Append(ID_DESELECT_BY_MASK, "&Deselect by mask...", "Deselect the files whose names match a mask");
    selectMenu->Append(ID_INVERT_SELECTION, "&Invert selection", "Select the files that are not selected");

    size_t help = menuBar->GetMenuCount() - 1;
    menuBar->Insert(help, selectMenu, "&Select");

    Bind(wxEVT_MENU, &VEZarazozFrame::onSelectByMask, this, ID_SELECT_BY_MASK);
    Bind(wxEVT_MENU, &VEZarazozFrame::onDeselectByMask, this, ID_DESELECT_BY_MASK);
    Bind(wxEVT_MENU, &VEZarazozFrame::onInvertSelection, this, ID_INVERT_SELECTION);
    Bind(wxEVT_MENU, &VEZarazozFrame::onRecentArchive, this, ID_RECENT_FIRST, ID_RECENT_LAST);

    recent.reset(new RecentArchives(fileMenu, ID_EXIT, ID_RECENT_FIRST, UserConfig()));
}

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
    if (path.empty())
        return;
    if (!wxFileExists(path)) {
        recent->Remove(path);
        wxMessageDialog box(this, wxString::Format("%s is no longer there; it has been taken off the recent archives.", path),
                            "Recent archives", wxOK | wxICON_INFORMATION);
        box.ShowModal();
        return;
    }
    OpenArchive(path);
}
