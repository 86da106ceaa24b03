// SPDX-License-Identifier: GPL-2.0-or-later
// The rows the list shows under a filter, and the selected rows' count and size.
#include <algorithm>

#include "app/listview/filelistctrl.h"

void FileListCtrl::collectShown()
{
    order.clear();
    order.reserve(all.size());
    for (int32_t row : all)
        if (passes[size_t(row)])
            order.push_back(row);
}

void FileListCtrl::filterRows(bool narrows)
{
    // One pass in table order, where the rows lie one after another in memory, reading
    // each row once for its name, type and size.
    shownBytes = 0;
    for (size_t row = 0; row < passes.size(); ++row) {
        if (narrows && !passes[row])
            continue;
        int index = int(row);
        bool pass = filter.PassesAll() || (manager && filter.Matches(manager->GetFilename(index), manager->GetFileType(index)));
        passes[row] = pass ? 1 : 0;
        if (pass && manager)
            shownBytes += manager->GetFileSize(index);
    }
}

void FileListCtrl::SetFilter(const RowFilter& next)
{
    RowFilter previous = filter;
    filter = next;
    if (all.empty())
        return;
    KeptRows kept = keepRows(true);
    // A longer text only takes rows away: the others need no second look.
    filterRows(filter.Narrows(previous));
    collectShown();
    restoreRows(kept, true);
    Refresh();
    shownRowsChanged();
}

FileListCtrl::KeptRows FileListCtrl::keepRows(bool rowsChange) const
{
    KeptRows kept;
    long count = long(order.size());
    long selected = count > 0 ? GetSelectedItemCount() : 0;
    kept.none = selected == 0;
    // A sort keeps "all selected" as it is; rows that come and go need it row by row.
    if (selected > 0 && (selected < count || rowsChange)) {
        std::vector<char> flags = selectionFlags();
        kept.selectedRow.assign(all.size(), 0);
        for (size_t pos = 0; pos < flags.size(); ++pos)
            if (flags[pos])
                kept.selectedRow[size_t(order[pos])] = 1;
    }
    long focusPos = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    kept.focusRow = focusPos >= 0 && focusPos < count ? order[size_t(focusPos)] : -1;
    return kept;
}

void FileListCtrl::restoreRows(const KeptRows& kept, bool rowsChange)
{
    long count = long(order.size());
    if (rowsChange) {
        // Positions of the old rows mean nothing now: start from a list without
        // selection, focus or scrolling.
        Freeze();
        changingSelection = true;
        DeleteAllItems();
        SetItemCount(count);
        changingSelection = false;
        Thaw();
        mirrorValid = false;
        countedSelected = 0;
        countedBytes = 0;
        countsKnown = true;
    }
    if (!kept.selectedRow.empty()) {
        std::vector<char> flags(order.size(), 0);
        for (size_t pos = 0; pos < flags.size(); ++pos)
            flags[pos] = kept.selectedRow[size_t(order[pos])];
        applySelection(flags);
    }
    if (kept.focusRow >= 0) {
        for (long pos = 0; pos < count; ++pos) {
            if (order[size_t(pos)] == kept.focusRow) {
                SetItemState(pos, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
                if (rowsChange)
                    EnsureVisible(pos);
                break;
            }
        }
    }
    countsChanged();
}

void FileListCtrl::shownRowsChanged()
{
    rangeEnd = -1;
    mirrorValid = mirrorValid && mirror.size() == order.size();
    countsChanged();
    if (onShownRowsChanged)
        onShownRowsChanged();
}

long FileListCtrl::SelectedCount() const
{
    return order.empty() ? 0 : GetSelectedItemCount();
}

uint64_t FileListCtrl::SelectedBytes()
{
    if (!countsKnown || countedSelected != SelectedCount())
        recount();
    return countedBytes;
}

void FileListCtrl::recount()
{
    long selected = SelectedCount();
    countedSelected = selected;
    countsKnown = true;
    if (selected == 0 || !manager) {
        countedBytes = 0;
    } else if (selected == long(order.size())) {
        countedBytes = shownBytes;
    } else {
        countedBytes = 0;
        std::vector<char> flags = selectionFlags();
        for (size_t pos = 0; pos < flags.size(); ++pos)
            if (flags[pos])
                countedBytes += manager->GetFileSize(order[pos]);
    }
}

void FileListCtrl::SelectAll()
{
    if (order.empty())
        return;
    changingSelection = true;
    SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    changingSelection = false;
    mirrorValid = false;
    countedSelected = long(order.size());
    countedBytes = shownBytes;
    countsKnown = true;
    countsChanged();
}

// One row selected or deselected follows from the count before; anything else (a range,
// a click that deselects the others) is counted again once the event loop runs.
void FileListCtrl::onSelectionEvent(wxListEvent& event)
{
    event.Skip();
    if (changingSelection)
        return;
    long selected = SelectedCount();
    long pos = event.GetIndex();
    uint64_t size = manager && pos >= 0 && size_t(pos) < order.size() ? manager->GetFileSize(order[size_t(pos)]) : 0;
    bool selecting = event.GetEventType() == wxEVT_LIST_ITEM_SELECTED;
    if (countsKnown && selected == countedSelected + (selecting ? 1 : -1)) {
        countedBytes = selecting ? countedBytes + size : countedBytes - size;
    } else if (selecting && selected == 1) {
        countedBytes = size;
        countsKnown = true;
    } else if (selected == 0) {
        countedBytes = 0;
        countsKnown = true;
    } else {
        countsKnown = false;
    }
    countedSelected = selected;
    countsChanged();
}

void FileListCtrl::countsChanged()
{
    if (countsQueued)
        return;
    countsQueued = true;
    CallAfter([this] {
        countsQueued = false;
        if (onCountsChanged)
            onCountsChanged();
    });
}
