// SPDX-License-Identifier: GPL-2.0-or-later
// Starting the viewers and the web browser, and telling the user of those that fail to start.
#include "app/programstart.h"

#include <algorithm>
#include <cstdio>

#include <wx/utils.h>

std::chrono::milliseconds WatchedProcess::startWindow(10000);

std::function<void(const StartFailure& failure)> WatchedProcess::reportFailure;

namespace {

int running = 0;

void report(StartFailure failure, int status)
{
    failure.status = status;
    if (WatchedProcess::reportFailure)
        WatchedProcess::reportFailure(failure);
    else
        std::fprintf(stderr, "%s\n",
                     static_cast<const char*>(StartFailureText(failure.purpose, failure.command, status).utf8_str()));
}

// How a program failed, to follow its command: "could not be run", "ended with status 3".
wxString howItFailed(int status)
{
    if (status == -1)
        return "could not be run";
    if (status < 0)
        return wxString::Format("was ended by signal %d", -status);
    return wxString::Format("ended with status %d", status);
}

} // namespace

wxString StartFailureText(const wxString& purpose, const wxString& command, int status)
{
    return purpose + ".\n\nThe command\n    " + command + "\n" + howItFailed(status) + ".";
}

wxString StartFailuresText(const std::vector<StartFailure>& failures)
{
    if (failures.empty())
        return wxString();
    if (failures.size() == 1)
        return StartFailureText(failures[0].purpose, failures[0].command, failures[0].status);
    // Failures alike in their program and their status, in the order the first of each came.
    std::vector<std::vector<const StartFailure*>> groups;
    bool sameKind = true;
    for (const StartFailure& f : failures) {
        sameKind = sameKind && f.kind == failures[0].kind;
        auto alike = std::find_if(groups.begin(), groups.end(), [&f](const std::vector<const StartFailure*>& g) {
            return g[0]->program == f.program && g[0]->status == f.status;
        });
        if (alike == groups.end())
            groups.push_back({&f});
        else
            alike->push_back(&f);
    }
    wxString text = wxString::Format("%zu %ss could not be started.", failures.size(),
                                     sameKind ? failures[0].kind : wxString("program"));
    // A box taller than the screen hides its OK button.
    const size_t kGroupsTold = 3;
    const size_t kSubjectsNamed = 5;
    for (size_t g = 0; g < groups.size() && g < kGroupsTold; ++g) {
        const std::vector<const StartFailure*>& group = groups[g];
        text << "\n\nThe command\n    " << group[0]->program << "\n" << howItFailed(group[0]->status);
        if (groups.size() == 1)
            text << " for all of them: ";
        else if (group.size() == 1)
            text << " for ";
        else
            text << wxString::Format(" for %zu of them: ", group.size());
        for (size_t i = 0; i < group.size() && i < kSubjectsNamed; ++i)
            text << (i ? ", " : "") << group[i]->subject;
        if (group.size() > kSubjectsNamed)
            text << wxString::Format(" and %zu more", group.size() - kSubjectsNamed);
        text << ".";
    }
    if (groups.size() > kGroupsTold) {
        size_t rest = 0;
        for (size_t g = kGroupsTold; g < groups.size(); ++g)
            rest += groups[g].size();
        text << wxString::Format("\n\n... and %zu more by other commands.", rest);
    }
    return text;
}

WatchedProcess::WatchedProcess(const wxString& c, const wxString& p)
    : wxProcess(nullptr, -1), started(std::chrono::steady_clock::now())
{
    failure.command = c;
    failure.purpose = p;
    failure.program = c;
    failure.subject = c;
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
    if (wxExecute(failure.command, wxEXEC_ASYNC, this) != 0)
        return true;
    --running;
    // No process, so no end will be reported to delete this.
    report(failure, -1);
    delete this;
    return false;
}

void WatchedProcess::OnTerminate(int pid, int status)
{
    (void)pid;
    --running;
    // wxWidgets reports -1 for a program that could not be executed at all.
    if (status != 0 && std::chrono::steady_clock::now() - started < startWindow)
        report(failure, status);
    Ended(status);
    delete this;
}

void WatchedProcess::Ended(int status)
{
    (void)status;
}
