// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view's commands: F3 and the View menu, Enter or a double-click on a row, and
// the list's focus, which an open viewer follows.
#include <future>
#include <system_error>

#include <gtk/gtk.h>
#include <wx/config.h>
#include <wx/weakref.h>

#include "app/listview/filelistctrl.h"
#include "app/quickview/quickviewframe.h"
#include "app/vezarazoz.h"
#include "app/windowstate.h"
#include "archive/veskmanager.h"

namespace {

// A quick view made and realized ahead of time, hidden, so that opening one maps a window
// that is ready: making and realizing a new one takes longer than decoding most entries.
wxWeakRef<QuickViewFrame> spare;

QuickViewFrame* TakeSpare(VEZarazozFrame* owner)
{
    QuickViewFrame* view = spare.get();
    spare = nullptr;
    if (!view || view->GetParent() != owner)
        return new QuickViewFrame(owner);
    // The last quick view closed after this one was made, and may have been moved.
    if (wxConfigBase* settings = wxConfigBase::Get(false))
        RestoreFrameRect(*settings, QuickViewFrame::kSettingsGroup, *view);
    return view;
}

} // namespace

void VEZarazozFrame::PrepareQuickView()
{
    if (spare || IsBeingDeleted())
        return;
    QuickViewFrame* view = new QuickViewFrame(this);
    if (GtkWidget* widget = view->GetHandle())
        gtk_widget_realize(widget);
    spare = view;
}

void VEZarazozFrame::onIdlePrepareQuickView(wxIdleEvent& event)
{
    event.Skip();
    Unbind(wxEVT_IDLE, &VEZarazozFrame::onIdlePrepareQuickView, this);
    PrepareQuickView();
}

void VEZarazozFrame::OpenQuickView(long position)
{
    if (position < 0 || position >= listCtrl->GetItemCount())
        return;
    const int index = int(listCtrl->GetItemData(position));
    if (!quickView && manager && manager->GetFilename(index)) {
        // The entry is decoded on a thread of its own while the new window is made and
        // put on the screen, which takes about as long as decoding a large picture.
        const ArchiveTable& table = manager->Table();
        const bool fullRange = manager->picture.fullRange;
        struct Decoded {
            Status status;
            ShownEntry entry;
        };
        auto decode = [&table, index, fullRange] {
            Decoded d;
            d.status = DecodeForView(table, index, kQuickViewDecodeLimit, fullRange, d.entry);
            return d;
        };
        std::future<Decoded> pending;
        try {
            pending = std::async(std::launch::async, decode);
        } catch (const std::system_error&) {
            pending = std::async(std::launch::deferred, decode);
        }
        quickView = TakeSpare(this);
        quickView->Show();
        Decoded decoded = pending.get();
        quickView->ShowDecodedRow(index, decoded.status, decoded.entry);
    } else {
        if (!quickView) {
            quickView = TakeSpare(this);
            quickView->Show();
        }
        quickView->ShowRow(index);
    }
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
