// SPDX-License-Identifier: GPL-2.0-or-later
// Starting the viewers and the web browser, and telling the user of those that fail to start.
#include "app/programstart.h"

#include <cstdio>

#include <wx/utils.h>

std::chrono::milliseconds WatchedProcess::startWindow(10000);

std::function<void(const wxString& message)> WatchedProcess::reportFailure;

namespace {

int running = 0;

void report(const wxString& message)
{
    if (WatchedProcess::reportFailure)
        WatchedProcess::reportFailure(message);
    else
        std::fprintf(stderr, "%s\n", static_cast<const char*>(message.utf8_str()));
}

} // namespace

wxString StartFailureText(const wxString& purpose, const wxString& command, int status)
{
    wxString text = purpose + ".\n\nThe command\n    " + command + "\n";
    if (status == -1)
        return text + "could not be run.";
    if (status < 0)
        return text + wxString::Format("was ended by signal %d.", -status);
    return text + wxString::Format("ended with status %d.", status);
}

WatchedProcess::WatchedProcess(const wxString& c, const wxString& p)
    : wxProcess(nullptr, -1), started(std::chrono::steady_clock::now()), command(c), purpose(p)
{
}

int WatchedProcess::Running()
{
    return running;
}

bool WatchedProcess::Start()
{
    started = std::chrono::steady_clock::now();
    // A program that ends at once may be reported ended, and this object deleted,
    // before wxExecute returns.
    ++running;
    if (wxExecute(command, wxEXEC_ASYNC, this) != 0)
        return true;
    --running;
    // No process, so no end will be reported to delete this.
    report(StartFailureText(purpose, command, -1));
    delete this;
    return false;
}

void WatchedProcess::OnTerminate(int pid, int status)
{
    (void)pid;
    --running;
    // wxWidgets reports -1 for a program that could not be executed at all.
    if (status != 0 && std::chrono::steady_clock::now() - started < startWindow)
        report(StartFailureText(purpose, command, status));
    Ended(status);
    delete this;
}

void WatchedProcess::Ended(int status)
{
    (void)status;
}
