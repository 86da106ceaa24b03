// SPDX-License-Identifier: GPL-2.0-or-later
// The end of an external viewer, and the command line that starts one.
#include "app/previewprocess.h"

#include <cstdio>

#include <wx/filefn.h>

namespace {

std::vector<std::string> leftovers;
std::chrono::milliseconds grace(2000);
int running = 0;

// The table's bytes as a string: UTF-8 as a rule, the locale's or Latin-1 for a file
// written in another encoding, rather than an empty command.
wxString fromBytes(const char* text)
{
    wxString s = wxString::FromUTF8(text);
    if (s.empty() && text[0])
        s = wxString(text, *wxConvCurrent);
    if (s.empty() && text[0])
        s = wxString(text, wxConvISO8859_1);
    return s;
}

void removeScratch(const std::string& path)
{
    std::printf("Deleting %s...\n", path.c_str());
    std::fflush(stdout);
    // Gone already is as good as removed.
    wxString name = wxString::FromUTF8(path.c_str());
    if (wxFileExists(name))
        wxRemoveFile(name);
}

} // namespace

ZRPreviewProcess::ZRPreviewProcess(const char* path, const wxString& command, const wxString& purpose)
    : WatchedProcess(command, purpose), scratchPath(path ? path : "")
{
    ++running;
}

ZRPreviewProcess::~ZRPreviewProcess()
{
    --running;
}

void ZRPreviewProcess::Ended(int status)
{
    (void)status;
    if (std::chrono::steady_clock::now() - started < grace)
        leftovers.push_back(scratchPath);
    else
        removeScratch(scratchPath);
}

void ZRPreviewProcess::RemoveLeftovers()
{
    for (const std::string& path : leftovers)
        removeScratch(path);
    leftovers.clear();
}

const std::vector<std::string>& ZRPreviewProcess::Leftovers()
{
    return leftovers;
}

void ZRPreviewProcess::SetGrace(std::chrono::milliseconds g)
{
    grace = g;
}

std::chrono::milliseconds ZRPreviewProcess::Grace()
{
    return grace;
}

int ZRPreviewProcess::Running()
{
    return running;
}

wxString QuoteViewerArgument(const wxString& arg)
{
#ifdef _WIN32
    // A Windows path holds no double quote.
    return "\"" + arg + "\"";
#else
    // wxExecute splits Unix command lines itself: a backslash escapes the next character
    // inside quotes as well as outside, so escape the two characters it treats specially.
    wxString quoted = "\"";
    for (wxUniChar c : arg) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    quoted += "\"";
    return quoted;
#endif
}

wxString ViewerCommandLine(const char* command, const wxString& path)
{
    return fromBytes(command) + " " + QuoteViewerArgument(path);
}
