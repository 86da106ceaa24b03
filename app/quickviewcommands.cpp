// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view's commands: F3 and the View menu, Enter or a double-click on a row, and
// the list's focus, which an open viewer follows.
#include "app/listview/filelistctrl.h"
#include "app/quickview/quickviewframe.h"
#include "app/vezarazoz.h"

void VEZarazozFrame::OpenQuickView(long position)
{
    if (position < 0 || position >= listCtrl->GetItemCount())
        return;
    if (!quickView) {
        quickView = new QuickViewFrame(this);
        quickView->Show();
    }
    quickView->ShowRow(int(listCtrl->GetItemData(position)));
    quickView->TakeKeyboard();
    // Without a window manager the window can take the keyboard only once it is on the
    // screen, which a new one is not yet.
    QuickViewFrame* view = quickView;
    CallAfter([this, view] {
        if (quickView == view)
            view->TakeKeyboard();
    });
}

void VEZarazozFrame::onQuickView(wxCommandEvent& event)
{
    (void)event;
    long pos = listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (pos < 0)
        pos = listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    OpenQuickView(pos);
}

void VEZarazozFrame::onItemActivated(wxListEvent& event)
{
    OpenQuickView(event.GetIndex());
}

void VEZarazozFrame::onItemFocused(wxListEvent& event)
{
    event.Skip();
    if (quickView && event.GetIndex() >= 0)
        quickView->ShowRow(int(listCtrl->GetItemData(event.GetIndex())));
}
