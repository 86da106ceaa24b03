// Selection by name: masks, inversion and type-ahead over the virtual list.
#include <cstring>

#include "app/listview/filelistctrl.h"
#include "app/select/namemask.h"
#include "archive/safename.h"

namespace {

// File managers forget the typed letters after about a second without typing.
const std::chrono::milliseconds kTypeAheadPause(1000);

bool startsWithNoCase(const wxString& text, const wxString& prefix)
{
    return text.length() >= prefix.length() && text.Left(prefix.length()).IsSameAs(prefix, false);
}

} // namespace

long FileListCtrl::SelectByMask(const NameMask& mask, bool select)
{
    if (!manager)
        return 0;
    long matched = 0;
    long state = select ? wxLIST_STATE_SELECTED : 0;
    // One repaint at the end rather than one per row.
    Freeze();
    for (size_t pos = 0; pos < order.size(); ++pos) {
        if (!mask.Matches(manager->GetFilename(order[pos])))
            continue;
        ++matched;
        SetItemState(long(pos), state, wxLIST_STATE_SELECTED);
    }
    Thaw();
    return matched;
}

void FileListCtrl::InvertSelection()
{
    long count = long(order.size());
    long selected = GetSelectedItemCount();
    Freeze();
    if (selected == 0) {
        SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    } else if (selected == count) {
        SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    } else {
        std::vector<char> was(size_t(count), 0);
        for (long pos = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); pos != -1;
             pos = GetNextItem(pos, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            was[size_t(pos)] = 1;
        for (long pos = 0; pos < count; ++pos)
            SetItemState(pos, was[size_t(pos)] ? 0 : wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    Thaw();
}

long FileListCtrl::PositionOf(int index) const
{
    for (size_t pos = 0; pos < order.size(); ++pos)
        if (order[pos] == index)
            return long(pos);
    return -1;
}

void FileListCtrl::SelectOnly(long pos)
{
    if (pos < 0 || pos >= GetItemCount())
        return;
    SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    SetItemState(pos, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    EnsureVisible(pos);
}

long FileListCtrl::FindByPrefix(const wxString& prefix, long start) const
{
    long count = long(order.size());
    if (!manager || count == 0 || prefix.empty())
        return -1;
    if (start < 0 || start >= count)
        start = 0;
    // Compare raw bytes first for plain ASCII prefixes; the text of every row is made
    // only when the prefix holds other characters.
    bool ascii = prefix.IsAscii();
    std::string bytes = ascii ? std::string(prefix.ToAscii()) : std::string();
    for (long i = 0; i < count; ++i) {
        long pos = (start + i) % count;
        const char* name = manager->GetFilename(order[size_t(pos)]);
        if (!name)
            continue;
        bool hit = ascii ? strncasecmp(name, bytes.c_str(), bytes.size()) == 0
                         : startsWithNoCase(ArchiveText(name), prefix);
        if (hit)
            return pos;
    }
    return -1;
}

bool FileListCtrl::TypeAhead(wxChar c, std::chrono::steady_clock::time_point when)
{
    if (c < 0x20 || c == 0x7F)
        return false;
    // A clock that went back counts as a pause too.
    if (when - lastTyped > kTypeAheadPause || when < lastTyped)
        typed.clear();
    if (typed.empty() && c == ' ')
        return false;  // the space bar keeps its meaning in the list
    lastTyped = when;
    typed += c;
    long focus = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    // A first letter moves on to the next match; more letters refine the current one.
    long start = typed.length() == 1 ? focus + 1 : focus;
    long pos = FindByPrefix(typed, start);
    if (pos >= 0)
        SelectOnly(pos);
    return true;
}

void FileListCtrl::onChar(wxKeyEvent& event)
{
    bool plain = !event.ControlDown() && !event.AltDown() && !event.MetaDown();
    if (!plain || !TypeAhead(event.GetUnicodeKey(), std::chrono::steady_clock::now()))
        event.Skip();
}

void FileListCtrl::bindTypeAhead()
{
    // Keys reach the window that draws the rows, not the control around it; handled
    // there first, the typed letters never reach the control's own incremental search.
    Bind(wxEVT_CHAR, &FileListCtrl::onChar, this);
    for (wxWindow* child : GetChildren())
        child->Bind(wxEVT_CHAR, &FileListCtrl::onChar, this);
}
