// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_EXTERNALEDIT_EXTERNALEDIT_H
#define VEZ_APP_EXTERNALEDIT_EXTERNALEDIT_H

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/fswatcher.h>
#include <wx/string.h>
#include <wx/timer.h>

class wxCommandEvent;
class wxInfoBar;
class wxSizer;
class wxWindow;

// One entry opened in another program.
struct EditedEntry {
    std::string archive;  // the path of the archive it came from
    int row = -1;         // its table row when it was opened
    std::string name;     // its name in the archive, as the table holds it
    wxString shown;       // its name as the window shows it
    std::string path;     // its scratch copy, which the other program changes
};

// Entries opened in other programs: their scratch copies, in a private folder that goes
// with this object; the folders they lie in, watched, since editors often save by
// writing a new file and renaming it over the old one; and the bar above the rows that
// offers each saved file back to the archive. One bar serves every entry: the saves
// queue behind it in the order they came, one notice per entry however often it is saved
// meanwhile, and each answer brings up the next.
class ExternalEdits : public wxEvtHandler {
public:
    // The answers of the bar.
    enum { ID_PUT_BACK = 290, ID_IGNORE = 291 };

    // The bar goes into `sizer`, which lays out `window`, at `position`, hidden.
    ExternalEdits(wxWindow* window, wxSizer* sizer, size_t position);
    // Removes the folder with everything in it: the scratch copies and the kept saves.
    ~ExternalEdits() override;

    // A new empty file named `name` in the private folder (made, mode 0700, at the first
    // call); "" when none can be made.
    std::string NewScratch(const std::string& name);

    // Watches the scratch copy of `entry`, already written, and opens it with `command`
    // (a command line the path is added to, quoted). A copy whose saves cannot be
    // noticed is still opened, and the user is told.
    void Edit(const EditedEntry& entry, const wxString& command);

    // "Put it into the archive": `saved` is a file of its own holding the bytes as they
    // were saved, which later saves leave alone. False when the entry could not be put
    // back; its notice then stays.
    std::function<bool(const EditedEntry& entry, const wxString& saved)> putBack;
    // Tells a failure in the window's error box.
    std::function<void(const wxString& message)> tellError;

    // The private folder, "" until the first scratch file.
    const std::string& Folder() const { return root; }
    wxInfoBar* Bar() const { return bar; }
    // The entries whose saves wait for an answer, the one shown on the bar first.
    std::vector<EditedEntry> Waiting() const;

private:
    struct Watched {
        EditedEntry entry;
        uint64_t contents = 0;  // a hash of the bytes last written or answered for
        bool changed = false;   // an event came for it since the last look
    };

    void watchFolderOf(const std::string& path);
    void onFileEvent(wxFileSystemWatcherEvent& event);
    void onSettled(wxTimerEvent& event);
    void onPutBack(wxCommandEvent& event);
    void onIgnore(wxCommandEvent& event);
    // Shows the first waiting notice, or hides the bar when none waits.
    void showFirst();
    void fail(const wxString& message);

    wxWindow* window;
    wxInfoBar* bar = nullptr;
    std::string root;
    std::unique_ptr<wxFileSystemWatcher> watcher;
    std::set<std::string> watchedFolders;
    std::vector<Watched> edits;
    std::deque<size_t> waiting;  // indexes into edits
    // Editors write a file in several pieces, and a save by rename comes as several
    // events: the file is looked at once they have settled.
    wxTimer settle;
};

#endif
