// SPDX-License-Identifier: GPL-2.0-or-later
// The progress dialog of long commands, shown only once a command has run for a while.
#include "app/progress/progressrun.h"

#include <algorithm>

#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/progdlg.h>
#include <wx/settings.h>
#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "app/listview/textwidths.h"
#include "app/sizetext.h"
#include "format/safename.h"

std::chrono::milliseconds ProgressRun::showAfter(500);
// Refreshing the dialog yields to the event loop: often enough that the count moves
// smoothly and Cancel answers at once, seldom enough that its cost stays out of the
// command's time. The interval counts from the end of a refresh, so a slow display
// cannot take more than its share.
std::chrono::milliseconds ProgressRun::refreshEvery(80);
std::function<void(wxGenericProgressDialog&, int)> ProgressRun::watcher;

ProgressRun::ProgressRun(wxWindow* p, const wxString& t, const wxString& v)
    : parent(p), title(t), verb(v), started(std::chrono::steady_clock::now())
{
}

ProgressRun::~ProgressRun()
{
    Finish();
}

void ProgressRun::Finish()
{
    finished = true;
    // At once, not at the next idle time: the command's closing box must not find it still up.
    delete dialog;
    dialog = nullptr;
    activator.reset();
    ownLoop.reset();
}

void ProgressRun::SizeFor(const ArchiveTable& table, const std::vector<int>& rows)
{
    // The dialog's message is in the GUI font; the estimates run within a few pixels of
    // the measured width, which the dialog's slack covers.
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    TextWidths widths(dc);
    const char* widest = nullptr;
    int widestWidth = -1;
    for (int index : rows) {
        const TableRow* row = table.Row(index);
        if (!row)
            continue;
        int width = widths.Estimate(row->filename);
        if (width > widestWidth) {
            widestWidth = width;
            widest = row->filename;
        }
    }
    widestName = widest ? ArchiveText(widest) : wxString();
}

// While the run goes on, the dialog is the one window that must answer the user. A window
// disabler taken by any other part while the dialog is up greys it out whole, Cancel and
// all, and until that part lets go the run cannot be stopped: so each refresh takes the
// dialog back. The run's own questions are asked while no refresh can come.
static void KeepAnswering(wxGenericProgressDialog& dialog, bool cancelled)
{
    if (!dialog.IsEnabled())
        dialog.Enable();
#ifdef __WXGTK__
    // Sensitivity set behind the toolkit's back would leave Enable() above a no-op.
    if (GtkWidget* widget = dialog.GetHandle(); widget && !gtk_widget_get_sensitive(widget))
        gtk_widget_set_sensitive(widget, TRUE);
#endif
    if (wxWindow* cancel = dialog.FindWindow(wxID_CANCEL); cancel && !cancelled && !cancel->IsEnabled())
        cancel->Enable();
}

bool ProgressRun::Due() const
{
    if (cancelled || finished)
        return false;
    auto now = std::chrono::steady_clock::now();
    return dialog ? now - lastRefresh >= refreshEvery : now - started >= showAfter;
}

void ProgressRun::Step(int done, int total, const wxString& name, uint64_t bytes)
{
    if (!Due())
        return;
    total = std::max(total, 1);
    done = std::min(std::max(done, 0), total);
    // Before the first row has begun there is no name to give.
    wxString message = wxString::Format("%s %d of %d%s%s\n%s done", verb, done + 1 > total ? total : done + 1,
                                        total, name.empty() ? "" : ": ", name, SizeText(bytes));
    if (!dialog) {
        if (!wxEventLoopBase::GetActive()) {
            ownLoop.reset(new wxGUIEventLoop);
            activator.reset(new wxEventLoopActivator(ownLoop.get()));
        }
        range = total;
        // The longest message the dialog will show sizes it: the count as wide as it
        // gets, the widest name and the widest size, with a little room for the
        // estimates. A dialog that grows mid-run would, until the window manager
        // catches up, wrap the first line over the second.
        wxString longestName = widestName.empty() ? name : widestName;
        wxString longest = wxString::Format("%s %d of %d: %s    \n%s done    ", verb, total, total, longestName,
                                            SizeText((uint64_t(1023) << 30) + (uint64_t(1000) << 20)));
        dialog = new wxGenericProgressDialog(title, longest, range, parent,
                                             wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME |
                                                 wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME);
        // The dialog comes up while the command holds the event loop, long after the
        // click that started it, and the window under it has just been disabled: it
        // takes the keyboard itself, so that it is the active window (drawn as such,
        // not greyed as one in the background) and Cancel answers the first click and
        // Escape.
        dialog->Raise();
        if (wxWindow* cancel = dialog->FindWindow(wxID_CANCEL)) {
            cancel->Enable();
            cancel->SetFocus();
        }
    }
    if (total != range) {
        range = total;
        dialog->SetRange(range);
    }
    KeepAnswering(*dialog, dialog->WasCancelled());
    if (!dialog->Update(done, message))
        cancelled = true;
    if (watcher)
        watcher(*dialog, done);
    if (dialog->WasCancelled())
        cancelled = true;
    lastRefresh = std::chrono::steady_clock::now();
    // The rows in progress finish without it.
    if (cancelled)
        Finish();
}
