// SPDX-License-Identifier: GPL-2.0-or-later
// The recent archives of the File menu, kept in the user's settings.
#include "app/recent/recentarchives.h"

#include <wx/config.h>
#include <wx/menu.h>

namespace {

// Each save deletes this group before writing it again.
const char* const kGroup = "/RecentArchives";

// "&1 /games/CORE.VSK": a mnemonic of its own, and the path's own '&' kept as text.
wxString labelFor(size_t i, const wxString& path)
{
    // For i 0 and "/a&b.vsk" this gives "&1 /a&&b.vsk", which the menu shows as "1 /a&b.vsk" with
    // 1 as the mnemonic.
    wxString text = path;
    text.Replace("&", "&&");
    return wxString::Format("&%zu %s", i + 1, text);
}

} // namespace

// Menu ids run from `first`, one for each history slot. The history loads under kGroup, and the
// config's path is put back afterwards.
RecentArchives::RecentArchives(wxMenu* m, int before, int first, std::function<wxConfigBase*()> s)
    : history(kMax, wxWindowID(first)), menu(m), beforeId(before), firstId(first), settings(std::move(s))
{
    if (wxConfigBase* config = settings ? settings() : nullptr) {
        wxString old = config->GetPath();
        config->SetPath(kGroup);
        history.Load(*config);
        config->SetPath(old);
    }
    rebuildMenu();
}

void RecentArchives::Add(const wxString& path)
{
    history.AddFileToHistory(path);
    save();
    rebuildMenu();
}

void RecentArchives::Remove(const wxString& path)
{
    // Only the first equal entry is removed. A path not in the list still leads to a save and a
    // rebuild.
    for (size_t i = 0; i < history.GetCount(); ++i) {
        if (history.GetHistoryFile(i) == path) {
            history.RemoveFileFromHistory(i);
            break;
        }
    }
    save();
    rebuildMenu();
}

wxString RecentArchives::PathFor(int id) const
{
    // With firstId 5000, id 5002 gives the third entry.
    int i = id - firstId;
    if (i < 0 || size_t(i) >= history.GetCount())
        return wxString();
    return history.GetHistoryFile(size_t(i));
}

void RecentArchives::save()
{
    wxConfigBase* config = settings ? settings() : nullptr;
    if (!config)
        return;
    wxString old = config->GetPath();
    // Old entries are deleted first, so a longer earlier list leaves none behind; Flush writes
    // them at once.
    config->DeleteGroup(kGroup);
    config->SetPath(kGroup);
    history.Save(*config);
    config->SetPath(old);
    config->Flush();
}

void RecentArchives::rebuildMenu()
{
    if (!menu)
        return;
    for (wxMenuItem* item : shown)
        menu->Destroy(item);
    shown.clear();
    size_t pos = 0;
    // The anchor's position is looked up on each rebuild; without it the items go at the menu's
    // end.
    if (!menu->FindChildItem(beforeId, &pos))
        pos = menu->GetMenuItemCount();
    for (size_t i = 0; i < history.GetCount(); ++i) {
        wxString path = history.GetHistoryFile(i);
        shown.push_back(menu->Insert(pos++, firstId + int(i), labelFor(i, path), path));
    }
    if (!shown.empty())
        shown.push_back(menu->InsertSeparator(pos));
}
