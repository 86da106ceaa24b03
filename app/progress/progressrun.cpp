// SPDX-License-Identifier: GPL-2.0-or-later
// The progress dialog of long commands, shown only once a command has run for a while.
#include "app/progress/progressrun.h"

#include <algorithm>

#include <wx/evtloop.h>
#include <wx/progdlg.h>
#include <wx/window.h>

#include "format/safename.h"

std::chrono::milliseconds ProgressRun::showAfter(500);
// Refreshing the dialog yields to the event loop; a few times a second is enough for the
// eye and keeps its cost out of the command's time (under 2 % of a long extraction).
std::chrono::milliseconds ProgressRun::refreshEvery(250);
std::function<void(wxGenericProgressDialog&, int)> ProgressRun::watcher;

ProgressRun::ProgressRun(wxWindow* p, const wxString& t, const wxString& v)
    : parent(p), title(t), verb(v), started(std::chrono::steady_clock::now())
{
}

ProgressRun::~ProgressRun()
{
    if (dialog)
        delete dialog;  // at once: the command's closing box must not find it still up
    activator.reset();
    ownLoop.reset();
}

wxString ProgressRun::SizeText(uint64_t bytes)
{
    const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    if (unit == 0)
        return wxString::Format("%llu bytes", static_cast<unsigned long long>(bytes));
    return wxString::Format("%.1f %s", value, units[unit]);
}

void ProgressRun::Started(size_t rows)
{
    rowsTotal = int(rows);
    rowsDone = 0;
    bytesDone = 0;
}

void ProgressRun::RowDone(const BatchRowResult& row)
{
    ++rowsDone;
    if (row.row)
        bytesDone += row.row->size;
    Step(rowsDone - 1, rowsTotal, row.row ? ArchiveText(row.row->filename) : wxString(), bytesDone);
}

void ProgressRun::Step(int done, int total, const wxString& name, uint64_t bytes)
{
    if (cancelled)
        return;
    auto now = std::chrono::steady_clock::now();
    if (!dialog && now - started < showAfter)
        return;
    if (dialog && now - lastRefresh < refreshEvery)
        return;
    lastRefresh = now;
    total = std::max(total, 1);
    done = std::min(std::max(done, 0), total);
    wxString message = wxString::Format("%s %d of %d: %s\n%s done", verb, done + 1 > total ? total : done + 1,
                                        total, name, SizeText(bytes));
    if (!dialog) {
        if (!wxEventLoopBase::GetActive()) {
            ownLoop.reset(new wxGUIEventLoop);
            activator.reset(new wxEventLoopActivator(ownLoop.get()));
        }
        range = total;
        // The longest message the dialog will show sizes it, so that it does not grow
        // and jump while names change.
        dialog = new wxGenericProgressDialog(title, message + wxString(' ', 40), range, parent,
                                             wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME |
                                                 wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME);
    }
    if (total != range) {
        range = total;
        dialog->SetRange(range);
    }
    if (!dialog->Update(done, message))
        cancelled = true;
    if (watcher)
        watcher(*dialog, done);
    if (dialog->WasCancelled())
        cancelled = true;
}
