// SPDX-License-Identifier: GPL-2.0-or-later
// View > Thumbnails and the thumbnail sizes: the gallery shown in place of the list and back.
#include <wx/config.h>
#include <wx/sizer.h>

#include "app/gallery/thumbgallery.h"
#include "app/listview/filelistctrl.h"
#include "app/vezarazoz.h"

namespace {

// Config key for the chosen thumbnail size. It is read once when the menu is built and written on
// each size command.
const char* const kSizeSetting = "/View/ThumbnailSize";

// Any id other than the 64 and 256 commands gives 128, so the middle size is the fallback.
int sizeOfCommand(int id)
{
    return id == ID_THUMBS_64 ? 64 : id == ID_THUMBS_256 ? 256 : 128;
}

// A stored size that is not 64 or 256 checks the 128 item. For example, 100 from an edited setting
// shows as 128.
int commandOfSize(int size)
{
    return size == 64 ? ID_THUMBS_64 : size == 256 ? ID_THUMBS_256 : ID_THUMBS_128;
}

} // namespace

void VEZarazozFrame::addGalleryMenu()
{
    viewMenu->AppendCheckItem(ID_THUMBNAILS, "&Thumbnails\tCtrl+T", "Show the pictures as a grid of thumbnails instead of the list");
    viewMenu->AppendSeparator();
    viewMenu->AppendRadioItem(ID_THUMBS_64, "Thumbnails &64 x 64", "Show small thumbnails");
    viewMenu->AppendRadioItem(ID_THUMBS_128, "Thumbnails &128 x 128", "Show thumbnails of middle size");
    viewMenu->AppendRadioItem(ID_THUMBS_256, "Thumbnails &256 x 256", "Show large thumbnails");
    // Get(false) creates no config object, so without one the default size stands.
    long size = kDefaultThumbSize;
    if (wxConfigBase* settings = wxConfigBase::Get(false))
        size = settings->ReadLong(kSizeSetting, kDefaultThumbSize);
    // The checked radio item is where ShowThumbnails later reads the size for a newly made
    // gallery.
    viewMenu->Check(commandOfSize(int(size)), true);
    Bind(wxEVT_MENU, &VEZarazozFrame::onThumbnails, this, ID_THUMBNAILS);
    // One handler serves every id from ID_THUMBS_64 to ID_THUMBS_256, and sizeOfCommand turns the
    // id back into pixels.
    Bind(wxEVT_MENU, &VEZarazozFrame::onThumbnailSize, this, ID_THUMBS_64, ID_THUMBS_256);
}

bool VEZarazozFrame::ThumbnailsShown() const
{
    return gallery && gallery->IsShown();
}

void VEZarazozFrame::ShowThumbnails(bool show)
{
    // The check is set even when nothing changes, so calls from code keep the menu item in step
    // with the view.
    viewMenu->Check(ID_THUMBNAILS, show);
    if (show == ThumbnailsShown())
        return;
    // The gallery is made on first show and kept afterwards. It is hidden before joining the sizer
    // so that only the sizer's Show below reveals it.
    if (show && !gallery) {
        gallery = new ThumbnailGallery(this, listCtrl, manager);
        gallery->Hide();
        bodySizer->Add(gallery, 1, wxEXPAND);
        gallery->openQuickView = [this](long position) { OpenQuickView(position); };
        gallery->SetFullRange(manager->picture.fullRange);
        // The rows' own menu and dragging files out work on the list's selection, which
        // is the gallery's too.
        gallery->showRowsMenu = [this](wxWindow* over, const wxPoint& where) { ShowRowsMenu(over, where); };
        gallery->dragOut = [this](wxWindow* source) { DragOutSelected(source); };
        gallery->SetDropTarget(NewFilesDropTarget(this));
        for (int id : {ID_THUMBS_64, ID_THUMBS_128, ID_THUMBS_256})
            if (viewMenu->IsChecked(id))
                gallery->SetThumbSize(sizeOfCommand(id));
    }
    // Freeze and Thaw keep the window from drawing the list and the gallery together while they
    // swap.
    Freeze();
    bodySizer->Show(listCtrl, !show);
    bodySizer->Show(gallery, show);
    Layout();
    Thaw();
    if (show) {
        // requestThumbnails asks for nothing while the gallery is hidden, so the cells are rebuilt
        // only after Show. On hiding, the same call hands the loader an empty list.
        gallery->RowsChanged();
        gallery->SetFocus();
    } else {
        // The list comes back with its selection, which the gallery kept in it.
        gallery->RowsChanged();
        // The focused row may have changed in the gallery, so it is scrolled back into the list's
        // view.
        long focus = listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
        if (focus >= 0)
            listCtrl->EnsureVisible(focus);
        listCtrl->SetFocus();
    }
    // The counts name the pictures while the gallery shows them.
    showCounts();
}

void VEZarazozFrame::onThumbnails(wxCommandEvent& event)
{
    ShowThumbnails(event.IsChecked());
}

void VEZarazozFrame::onThumbnailSize(wxCommandEvent& event)
{
    int size = sizeOfCommand(event.GetId());
    viewMenu->Check(event.GetId(), true);
    if (wxConfigBase* settings = wxConfigBase::Get(false))
        settings->Write(kSizeSetting, long(size));
    if (gallery)
        gallery->SetThumbSize(size);
}
