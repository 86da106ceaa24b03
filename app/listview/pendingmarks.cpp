// SPDX-License-Identifier: GPL-2.0-or-later
// The list while changes are pending: marks on the rows changed, and rows that come and go.
#include <algorithm>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/settings.h>

#include "app/edit/pendingedits.h"
#include "app/listview/filelistctrl.h"
#include "app/listview/rowsort.h"

namespace {

// Each kind has its own sign as well as its own colour, so that it is told apart without
// seeing colours; the colours are of a palette that stays distinct under colour blindness.
struct MarkLook {
    RowMark mark;
    const char* sign;
    unsigned char r, g, b;
};

const MarkLook kLooks[] = {
    {RowMark::Replaced, "*", 0x00, 0x72, 0xB2},
    {RowMark::Added, "+", 0x00, 0x9E, 0x73},
    {RowMark::Renamed, "R", 0xD5, 0x5E, 0x00},
    {RowMark::ReplacedRenamed, "*R", 0x00, 0x72, 0xB2},
    {RowMark::Removed, "\xE2\x88\x92", 0x80, 0x80, 0x80},
};

const int kMarkKinds = int(sizeof kLooks / sizeof kLooks[0]);

int lookOf(int mark)
{
    for (int i = 0; i < kMarkKinds; ++i)
        if (int(kLooks[i].mark) == mark)
            return i;
    return -1;
}

} // namespace

void FileListCtrl::makeMarkLooks()
{
    if (!markAttrs.empty())
        return;
    wxFont font = GetFont();
    int height = std::max(16, GetCharHeight());
    int width = height + height / 2;
    wxImageList* images = new wxImageList(width, height, true, kMarkKinds);
    wxFont bold = font.Bold();
    for (const MarkLook& look : kLooks) {
        wxColour colour(look.r, look.g, look.b);
        wxBitmap bitmap(width, height, 32);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            dc.SetFont(bold);
            dc.SetTextForeground(colour);
            wxString sign = wxString::FromUTF8(look.sign);
            wxSize extent = dc.GetTextExtent(sign);
            dc.DrawText(sign, (width - extent.x) / 2, (height - extent.y) / 2);
        }
        wxImage image = bitmap.ConvertToImage();
        // White is the background: see-through, so the sign sits on the row's own colours.
        image.SetMaskColour(255, 255, 255);
        images->Add(wxBitmap(image));
        wxItemAttr attr;
        if (look.mark == RowMark::Removed) {
            wxFont struck = font;
            struck.SetStrikethrough(true);
            attr.SetFont(struck);
            attr.SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
        } else {
            attr.SetFont(bold);
            attr.SetTextColour(colour);
        }
        markAttrs.push_back(attr);
    }
    AssignImageList(images, wxIMAGE_LIST_SMALL);
}

void FileListCtrl::SetRowMarks(std::vector<unsigned char> next)
{
    if (std::any_of(next.begin(), next.end(), [](unsigned char m) { return m != 0; }))
        makeMarkLooks();
    else
        next.clear();
    marks.swap(next);
    Refresh();
}

bool FileListCtrl::hasMarks() const
{
    return !marks.empty();
}

int FileListCtrl::markRoom() const
{
    int width = 0, height = 0;
    if (wxImageList* images = GetImageList(wxIMAGE_LIST_SMALL))
        images->GetSize(0, width, height);
    // The list leaves a few pixels between an image and the text.
    return width + 6;
}

void FileListCtrl::fitUnsetColumns()
{
    std::vector<bool> fit(setByUser.size());
    for (size_t column = 0; column < fit.size(); ++column)
        fit[column] = !setByUser[column];
    // The rows without a mark are the archive's own, as measured when it was opened.
    fitColumns(fit, true);
}

wxItemAttr* FileListCtrl::OnGetItemAttr(long item) const
{
    if (marks.empty() || item < 0 || size_t(item) >= order.size())
        return nullptr;
    int look = lookOf(RowMarkOf(order[size_t(item)]));
    return look >= 0 && size_t(look) < markAttrs.size() ? &markAttrs[size_t(look)] : nullptr;
}

int FileListCtrl::OnGetItemColumnImage(long item, long column) const
{
    if (column != 0 || marks.empty() || item < 0 || size_t(item) >= order.size())
        return -1;
    return lookOf(RowMarkOf(order[size_t(item)]));
}

void FileListCtrl::TableRowsChanged()
{
    const size_t count = manager ? size_t(manager->RowCount()) : 0;
    if (all.empty() && count == 0)
        return;
    long top = order.empty() ? -1 : GetTopItem();
    int32_t topRow = top >= 0 && size_t(top) < order.size() ? order[size_t(top)] : -1;
    KeptRows kept = keepRows(true);
    // Rows taken back off the table go; new rows come after the others.
    std::vector<int32_t> next;
    next.reserve(count);
    for (int32_t row : all)
        if (size_t(row) < count)
            next.push_back(row);
    for (size_t row = all.size(); row < count; ++row)
        next.push_back(int32_t(row));
    all.swap(next);
    if (!kept.selectedRow.empty())
        kept.selectedRow.resize(count, 0);
    if (kept.focusRow >= int32_t(count))
        kept.focusRow = -1;
    if (sortColumn >= 0 && manager)
        SortRows(all, *manager, sortColumn, sortAscending);
    passes.assign(count, 1);
    filterRows(false);
    collectShown();
    restoreRows(kept, true);
    fitUnsetColumns();
    // Back to the rows that were on screen: the first one shown at the top again.
    if (topRow >= 0) {
        long pos = PositionOf(topRow);
        long perPage = std::max(1, GetCountPerPage());
        if (pos >= 0) {
            EnsureVisible(std::min(long(order.size()) - 1, pos + perPage - 1));
            EnsureVisible(pos);
        }
    }
    Refresh();
    shownRowsChanged();
}

void FileListCtrl::SetShownSelection(const std::vector<char>& flags, long focus, long top)
{
    if (order.empty())
        return;
    std::vector<char> wanted(flags);
    wanted.resize(order.size(), 0);
    applySelection(wanted);
    if (focus >= 0 && size_t(focus) < order.size())
        SetItemState(focus, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    if (top >= 0 && size_t(top) < order.size()) {
        long perPage = std::max(1, GetCountPerPage());
        EnsureVisible(std::min(long(order.size()) - 1, top + perPage - 1));
        EnsureVisible(top);
    }
    countsChanged();
}
