// SPDX-License-Identifier: GPL-2.0-or-later
// Entries opened in other programs: their private scratch copies, watched for saves, and the bar that offers a save back to the archive.
#include "app/externaledit/externaledit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <wx/filename.h>
#include <wx/fswatcher.h>
#include <wx/infobar.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/window.h>

#include "app/dragout/dragout.h"
#include "app/previewprocess.h"
#include "app/programstart.h"

namespace {

// Long enough for an editor's save to have finished, short enough to feel at once.
const int kSettleMs = 300;

// What a save looks like to the watcher: written in place, made anew, or renamed over.
const int kSaveEvents = wxFSW_EVENT_CREATE | wxFSW_EVENT_MODIFY | wxFSW_EVENT_RENAME;

// FNV-1a over the file's bytes; false when it cannot be read, as while an editor has
// removed it to put its new one in place.
bool hashContents(const std::string& path, uint64_t& hash)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint64_t h = 1469598103934665603ull;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        for (size_t i = 0; i < n; ++i)
            h = (h ^ buffer[i]) * 1099511628211ull;
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (ok)
        hash = h;
    return ok;
}

// Copies `from` over `to`; "" when done, otherwise why not.
wxString copyFile(const std::string& from, const std::string& to)
{
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in)
        return wxString::FromUTF8(std::strerror(errno));
    FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) {
        int error = errno;
        std::fclose(in);
        return wxString::FromUTF8(std::strerror(error));
    }
    int error = 0;
    char buffer[65536];
    size_t n;
    while (!error && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        if (std::fwrite(buffer, 1, n, out) != n)
            error = errno ? errno : EIO;
    if (!error && std::ferror(in))
        error = errno ? errno : EIO;
    if (std::fclose(out) != 0 && !error)
        error = errno ? errno : EIO;
    std::fclose(in);
    return error ? wxString::FromUTF8(std::strerror(error)) : wxString();
}

// The other program, left running; one that cannot be started is told as a viewer is.
class EditorProcess : public WatchedProcess {
public:
    EditorProcess(const wxString& command, const std::string& path, const wxString& entry)
        : WatchedProcess(ViewerCommandLine(command.utf8_str(), wxString::FromUTF8(path.c_str())),
                         "The editor for " + entry + " could not be started")
    {
        failure.program = command;
        failure.subject = entry;
        failure.kind = "editor";
    }
};

} // namespace

ExternalEdits::ExternalEdits(wxWindow* parent, wxSizer* sizer, size_t position) : window(parent)
{
    bar = new wxInfoBar(window, wxID_ANY);
    bar->SetName("externalEditBar");
    bar->AddButton(ID_PUT_BACK, "Put it into the archive");
    bar->AddButton(ID_IGNORE, "Ignore");
    sizer->Insert(position, bar, 0, wxEXPAND);
    bar->Bind(wxEVT_BUTTON, &ExternalEdits::onPutBack, this, ID_PUT_BACK);
    bar->Bind(wxEVT_BUTTON, &ExternalEdits::onIgnore, this, ID_IGNORE);
    settle.SetOwner(this);
    Bind(wxEVT_TIMER, &ExternalEdits::onSettled, this);
}

ExternalEdits::~ExternalEdits()
{
    settle.Stop();
    // No event may reach this object once it is gone.
    watcher.reset();
    if (bar) {
        bar->Unbind(wxEVT_BUTTON, &ExternalEdits::onPutBack, this, ID_PUT_BACK);
        bar->Unbind(wxEVT_BUTTON, &ExternalEdits::onIgnore, this, ID_IGNORE);
        bar->Destroy();
    }
    if (!root.empty())
        DragScratch::RemoveFolder(root);
}

std::string ExternalEdits::NewScratch(const std::string& name)
{
    return NewScratchFile(root, "vezarazoz-edit", name);
}

void ExternalEdits::Edit(const EditedEntry& entry, const wxString& command)
{
    Watched watched;
    watched.entry = entry;
    hashContents(entry.path, watched.contents);
    edits.push_back(watched);
    watchFolderOf(entry.path);
    (new EditorProcess(command, entry.path, entry.shown))->Start();
}

void ExternalEdits::watchFolderOf(const std::string& path)
{
    std::string folder = path.substr(0, path.rfind('/'));
    if (watchedFolders.count(folder))
        return;
    // The library's own complaints would come as boxes of their own; the window says it once.
    wxLogNull quiet;
    if (!watcher) {
        watcher.reset(new wxFileSystemWatcher);
        watcher->SetOwner(this);
        Bind(wxEVT_FSWATCHER, &ExternalEdits::onFileEvent, this);
    }
    if (watcher->Add(wxFileName::DirName(wxString::FromUTF8(folder.c_str())), kSaveEvents))
        watchedFolders.insert(folder);
    else
        fail(edits.back().entry.shown + " is opened, but its saves cannot be noticed: its folder " +
             wxString::FromUTF8(folder.c_str()) + " cannot be watched.");
}

void ExternalEdits::onFileEvent(wxFileSystemWatcherEvent& event)
{
    if (event.IsError())
        return;
    bool any = false;
    for (const wxFileName& name : {event.GetPath(), event.GetNewPath()}) {
        if (!name.IsOk())
            continue;
        std::string path(name.GetFullPath().utf8_str());
        for (Watched& watched : edits) {
            if (watched.entry.path == path) {
                watched.changed = true;
                any = true;
            }
        }
    }
    if (any)
        settle.StartOnce(kSettleMs);
}

void ExternalEdits::onSettled(wxTimerEvent& event)
{
    (void)event;
    for (size_t i = 0; i < edits.size(); ++i) {
        Watched& watched = edits[i];
        if (!watched.changed)
            continue;
        uint64_t contents = 0;
        // Gone for now: the editor's next event brings it back.
        if (!hashContents(watched.entry.path, contents))
            continue;
        watched.changed = false;
        // A save that changed nothing has nothing to put back.
        if (contents == watched.contents)
            continue;
        watched.contents = contents;
        bool queued = false;
        for (size_t w : waiting)
            queued = queued || w == i;
        if (!queued)
            waiting.push_back(i);
    }
    showFirst();
}

void ExternalEdits::showFirst()
{
    if (waiting.empty()) {
        if (bar->IsShown())
            bar->Dismiss();
        return;
    }
    bar->ShowMessage(edits[waiting.front()].entry.shown + " was changed in another program.", wxICON_INFORMATION);
}

void ExternalEdits::onPutBack(wxCommandEvent& event)
{
    (void)event;
    if (waiting.empty())
        return;
    const Watched& watched = edits[waiting.front()];
    // The bytes as they are now, in a file that the editor's later saves do not reach.
    std::string name = watched.entry.path.substr(watched.entry.path.rfind('/') + 1);
    std::string kept = NewScratch(name);
    wxString why = kept.empty() ? "no file can be made in " + wxString::FromUTF8(root.c_str())
                                : copyFile(watched.entry.path, kept);
    if (!why.empty()) {
        fail(watched.entry.shown + " cannot be put into the archive: its saved file cannot be copied: " + why + ".");
        return;
    }
    if (!putBack || !putBack(watched.entry, wxString::FromUTF8(kept.c_str())))
        return;
    waiting.pop_front();
    showFirst();
}

void ExternalEdits::onIgnore(wxCommandEvent& event)
{
    (void)event;
    if (waiting.empty())
        return;
    waiting.pop_front();
    showFirst();
}

std::vector<EditedEntry> ExternalEdits::Waiting() const
{
    std::vector<EditedEntry> out;
    for (size_t i : waiting)
        out.push_back(edits[i].entry);
    return out;
}

void ExternalEdits::fail(const wxString& message)
{
    if (tellError)
        tellError(message);
}
