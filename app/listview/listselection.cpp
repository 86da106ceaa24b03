// SPDX-License-Identifier: GPL-2.0-or-later
// Selection by name: masks, inversion and type-ahead over the virtual list.
#include <algorithm>
#include <cstring>

#include "app/listview/filelistctrl.h"
#include "engine/namemask.h"
#include "format/safename.h"

namespace {

// File managers forget the typed letters after about a second without typing.
const std::chrono::milliseconds kTypeAheadPause(1000);

bool startsWithNoCase(const wxString& text, const wxString& prefix)
{
    return text.length() >= prefix.length() && text.Left(prefix.length()).IsSameAs(prefix, false);
}

// The keys that move the focus up and down the rows; with Shift they select a range.
bool isRangeKey(int code)
{
    switch (code) {
    case WXK_UP:
    case WXK_DOWN:
    case WXK_HOME:
    case WXK_END:
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
        return true;
    default:
        return false;
    }
}

// The list's own name for the window of its column headings.
const char kHeadingsWindowName[] = "wxlistctrlcolumntitles";

} // namespace

std::vector<char> FileListCtrl::selectionFlags() const
{
    long selected = GetSelectedItemCount();
    if (mirrorValid && mirror.size() == order.size() && mirrorSelected == selected)
        return mirror;
    std::vector<char> flags(order.size(), selected > 0 ? 1 : 0);
    if (selected == 0 || selected == long(order.size()))
        return flags;
    // The list answers for one row in a time that grows with the rows set apart from
    // the rest, which is small after selecting row by row; large selections come from the
    // mask commands and from ranges, whose result the mirror keeps.
    for (size_t pos = 0; pos < flags.size(); ++pos)
        flags[pos] = GetItemState(long(pos), wxLIST_STATE_SELECTED) ? 1 : 0;
    return flags;
}

std::vector<long> FileListCtrl::SelectedPositions() const
{
    std::vector<long> out;
    if (GetSelectedItemCount() == 0)
        return out;
    std::vector<char> flags = selectionFlags();
    for (size_t pos = 0; pos < flags.size(); ++pos)
        if (flags[pos])
            out.push_back(long(pos));
    return out;
}

// The list keeps the selection as a sorted array of the rows that differ from a default
// state; rows changed one by one in the middle of that array cost a move of its tail
// each, which over a million rows never ends. Starting from all or none and changing
// rows in ascending order only ever appends.
void FileListCtrl::applySelection(const std::vector<char>& flags)
{
    size_t selected = size_t(std::count(flags.begin(), flags.end(), 1));
    bool mostly = selected * 2 > flags.size();
    Freeze();
    changingSelection = true;
    SetItemState(-1, mostly ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    for (size_t pos = 0; pos < flags.size(); ++pos) {
        if ((flags[pos] != 0) != mostly)
            SetItemState(long(pos), mostly ? 0 : wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    changingSelection = false;
    Thaw();
    Refresh();
    mirror = flags;
    mirrorSelected = long(selected);
    mirrorValid = true;
    countedSelected = long(selected);
    countedBytes = 0;
    if (manager)
        for (size_t pos = 0; pos < flags.size(); ++pos)
            if (flags[pos])
                countedBytes += manager->GetFileSize(order[pos]);
    countsKnown = true;
    countsChanged();
}

// One row selected or deselected by the list itself. The list also changes rows without
// telling (a click first deselects every row, silently), but only ever the one way, so
// the count it keeps tells whether the mirror still holds: see selectionFlags().
void FileListCtrl::followMirror(wxListEvent& event)
{
    event.Skip();
    if (changingSelection)
        return;
    long pos = event.GetIndex();
    bool selecting = event.GetEventType() == wxEVT_LIST_ITEM_SELECTED;
    bool shown = pos >= 0 && size_t(pos) < order.size();
    if (mirrorValid && shown && mirror.size() == order.size() && (mirror[size_t(pos)] != 0) != selecting) {
        mirror[size_t(pos)] = selecting ? 1 : 0;
        mirrorSelected += selecting ? 1 : -1;
    } else {
        mirrorValid = false;
    }
    long selected = GetSelectedItemCount();
    if (mirrorValid && mirrorSelected == selected)
        return;
    mirrorValid = false;
    // This row and no other: a plain click, which starts the mirror again.
    if (selecting && shown && selected == 1) {
        mirror.assign(order.size(), 0);
        mirror[size_t(pos)] = 1;
        mirrorSelected = 1;
        mirrorValid = true;
    }
}

// Ranges are selected here rather than by the list: it selects them without telling which
// rows changed, so the selection could only be read back row by row, in a time that grows
// with the rows selected for each row (minutes for half a million of a million rows).
// From the anchor to `pos`, as file managers do: the anchor stays while ranges go on from
// where the last one ended, and anything else that moved the focus puts it there.
void FileListCtrl::selectRangeTo(long pos, bool keepOthers)
{
    long count = long(order.size());
    if (pos < 0 || pos >= count)
        return;
    long focus = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (rangeEnd < 0 || focus != rangeEnd || rangeAnchor < 0 || rangeAnchor >= count)
        rangeAnchor = focus >= 0 ? focus : pos;
    std::vector<char> flags = keepOthers ? selectionFlags() : std::vector<char>(order.size(), 0);
    std::fill(flags.begin() + std::min(rangeAnchor, pos), flags.begin() + std::max(rangeAnchor, pos) + 1, 1);
    applySelection(flags);
    SetItemState(pos, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    EnsureVisible(pos);
    rangeEnd = pos;
}

void FileListCtrl::onRowsLeftDown(wxMouseEvent& event)
{
    int where = 0;
    long pos = event.ShiftDown() ? HitTest(event.GetPosition(), where) : -1;
    if (pos < 0 || !(where & wxLIST_HITTEST_ONITEM)) {
        // A plain or Ctrl click puts the anchor where it puts the focus. A Shift click
        // past the rows is the list's own, and may change rows without telling.
        rangeEnd = -1;
        if (event.ShiftDown())
            mirrorValid = false;
        event.Skip();
        return;
    }
    if (wxWindow* rows = dynamic_cast<wxWindow*>(event.GetEventObject()))
        rows->SetFocus();
    selectRangeTo(pos, event.CmdDown());
}

// The row a key with Shift moves the focus to, as the list moves it; -1 without a focus.
long FileListCtrl::rangeKeyTarget(int code) const
{
    long focus = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    long last = long(order.size()) - 1;
    if (focus < 0 || last < 0)
        return -1;
    long page = std::max(GetCountPerPage() - 1, 1);
    switch (code) {
    case WXK_UP:
        return std::max(focus - 1, 0L);
    case WXK_DOWN:
        return std::min(focus + 1, last);
    case WXK_HOME:
        return 0;
    case WXK_END:
        return last;
    case WXK_PAGEUP:
        return std::max(focus - page, 0L);
    case WXK_PAGEDOWN:
        return std::min(focus + page, last);
    default:
        return -1;
    }
}

long FileListCtrl::SelectByMask(const NameMask& mask, bool select)
{
    if (!manager)
        return 0;
    std::vector<char> flags = selectionFlags();
    long matched = 0;
    for (size_t pos = 0; pos < order.size(); ++pos) {
        if (mask.Matches(manager->GetFilename(order[pos]))) {
            ++matched;
            flags[pos] = select ? 1 : 0;
        }
    }
    applySelection(flags);
    return matched;
}

void FileListCtrl::InvertSelection()
{
    std::vector<char> flags = selectionFlags();
    for (char& f : flags)
        f = f ? 0 : 1;
    applySelection(flags);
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
    mirrorValid = false;
    if (pos < 0 || pos >= GetItemCount())
        return;
    changingSelection = true;
    SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    changingSelection = false;
    countedSelected = 0;
    countedBytes = 0;
    countsKnown = true;
    SetItemState(pos, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    EnsureVisible(pos);
}

void FileListCtrl::SetRowSelected(long pos, bool selected)
{
    if (pos < 0 || pos >= GetItemCount())
        return;
    // The list answers whether a row is selected in a time that grows with the rows
    // selected, so rows selected one by one (the gallery's clicks) are followed in the
    // mirror rather than asked for again, row by row, by the next command.
    bool follow = mirrorValid && mirror.size() == order.size() && mirrorSelected == GetSelectedItemCount();
    if (!follow && GetSelectedItemCount() == 0) {
        mirror.assign(order.size(), 0);
        mirrorSelected = 0;
        follow = true;
    }
    SetItemState(pos, selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    mirrorValid = false;
    if (!follow)
        return;
    char& flag = mirror[size_t(pos)];
    if ((flag != 0) != selected) {
        flag = selected ? 1 : 0;
        mirrorSelected += selected ? 1 : -1;
    }
    mirrorValid = mirrorSelected == GetSelectedItemCount();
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
    if (event.ShiftDown() && !event.AltDown() && !event.MetaDown() && isRangeKey(event.GetKeyCode())) {
        long target = rangeKeyTarget(event.GetKeyCode());
        if (target >= 0) {
            selectRangeTo(target, event.ControlDown());
            return;
        }
    }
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
    // A selection changed without any event (by a call from elsewhere) shows in its count
    // once the window is idle, which costs nothing to look at.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        event.Skip();
        if (!countsQueued && (!countsKnown || countedSelected != SelectedCount()))
            countsChanged();
    });
    Bind(wxEVT_LIST_ITEM_SELECTED, &FileListCtrl::followMirror, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &FileListCtrl::followMirror, this);
    Bind(wxEVT_LIST_ITEM_SELECTED, &FileListCtrl::onSelectionEvent, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &FileListCtrl::onSelectionEvent, this);
    for (wxWindow* child : GetChildren()) {
        // The list tells of a range selected with the mouse or the keys in one event at
        // most: the counts look again once such a change is over.
        child->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
            event.Skip();
            countsChanged();
        });
        child->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& event) {
            event.Skip();
            countsChanged();
        });
        if (child->GetName() == kHeadingsWindowName)
            continue;
        // A double click on another row counts as a click, Shift and all.
        child->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
            event.Skip();
            if (event.ShiftDown())
                mirrorValid = false;
        });
        // Keys with Shift that select no range here are the list's own.
        child->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
            event.Skip();
            if (event.ShiftDown() && !isRangeKey(event.GetKeyCode()))
                mirrorValid = false;
        });
        child->Bind(wxEVT_LEFT_DOWN, &FileListCtrl::onRowsLeftDown, this);
    }
}
