// SPDX-License-Identifier: GPL-2.0-or-later
// The end of an external viewer, the command line that starts one, and the folder of
// the files it is given.
#include "app/previewprocess.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <wx/filefn.h>
#include <wx/filename.h>

#include "app/dragout/dragout.h"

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

std::string& scratchRoot()
{
    static std::string folder;
    return folder;
}

void removeScratch(const std::string& path)
{
    std::printf("Deleting %s...\n", path.c_str());
    std::fflush(stdout);
    // Gone already is as good as removed.
    wxString name = wxString::FromUTF8(path.c_str());
    if (wxFileExists(name))
        wxRemoveFile(name);
#ifndef _WIN32
    // A numbered subfolder goes with its file once no other file is left in it.
    size_t slash = path.rfind('/');
    const std::string& root = scratchRoot();
    if (!root.empty() && slash != std::string::npos && slash > root.size() && path.compare(0, root.size() + 1, root + "/") == 0)
        ::rmdir(path.substr(0, slash).c_str());
#endif
}

#ifndef _WIN32
// Creates `path` as a new empty file; false when it is there already or cannot be made.
bool createNew(const std::string& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
#endif

} // namespace

ZRPreviewProcess::ZRPreviewProcess(const char* path, const char* command, const wxString& entry)
    : WatchedProcess(ViewerCommandLine(command, wxString::FromUTF8(path ? path : "")),
                     entry.empty() ? wxString("The viewer could not be started")
                                   : "The viewer for " + entry + " could not be started"),
      scratchPath(path ? path : "")
{
    failure.program = fromBytes(command);
    failure.subject = entry.empty() ? wxFileName(wxString::FromUTF8(scratchPath.c_str())).GetFullName() : entry;
    failure.kind = "viewer";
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

std::string NewScratchFile(std::string& root, const char* prefix, const std::string& name)
{
#ifdef _WIN32
    (void)root;
    (void)prefix;
    return std::string(wxFileName::CreateTempFileName(wxString::FromUTF8(name.c_str())).utf8_str());
#else
    if (name.empty() || name.find('/') != std::string::npos)
        return std::string();
    if (root.empty() || !wxDirExists(wxString::FromUTF8(root.c_str()))) {
        std::string pattern = std::string(wxFileName::GetTempDir().utf8_str()) + "/" + prefix + "-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            return std::string();
        root = buffer.data();
    }
    std::string path = root + "/" + name;
    if (createNew(path))
        return path;
    // Taken, by a row of the same name whose file is still in use: the first numbered
    // subfolder without it.
    const int kSubfolders = 10000;
    for (int n = 2; n < kSubfolders; ++n) {
        std::string folder = root + "/" + std::to_string(n);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return std::string();
        path = folder + "/" + name;
        if (createNew(path))
            return path;
        if (errno != EEXIST && errno != ENOTDIR)
            return std::string();
    }
    return std::string();
#endif
}

std::string NewPreviewScratch(const std::string& name)
{
    return NewScratchFile(scratchRoot(), "vezarazoz-preview", name);
}

const std::string& PreviewScratchRoot()
{
    return scratchRoot();
}

void RemovePreviewScratch()
{
    DragScratch::RemoveFolder(scratchRoot());
    scratchRoot().clear();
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
