// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_RECENT_RECENTARCHIVES_H
#define VEZ_APP_RECENT_RECENTARCHIVES_H

#include <functional>
#include <vector>

#include <wx/filehistory.h>
#include <wx/string.h>

class wxConfigBase;
class wxMenu;
class wxMenuItem;

// The archives opened last, newest first, numbered in a menu just before one of its
// items (Exit), and kept in the user's configuration after each change so that a run
// that ends abruptly still remembers them.
class RecentArchives {
public:
    static const size_t kMax = 6;

    // `settings` gives the configuration to read and write, or null for none; asked each
    // time, since the application may replace or close it while the window lives.
    RecentArchives(wxMenu* menu, int beforeId, int firstId, std::function<wxConfigBase*()> settings);

    void Add(const wxString& path);
    void Remove(const wxString& path);
    // The path that menu item `id` stands for; "" when it is none of ours.
    wxString PathFor(int id) const;
    size_t Count() const { return history.GetCount(); }
    wxString Path(size_t i) const { return history.GetHistoryFile(i); }

private:
    void save();
    void rebuildMenu();

    wxFileHistory history;
    wxMenu* menu;
    int beforeId;
    int firstId;
    std::function<wxConfigBase*()> settings;
    std::vector<wxMenuItem*> shown;  // our items and the separator after them
};

#endif
