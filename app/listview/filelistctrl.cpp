// SPDX-License-Identifier: GPL-2.0-or-later
// The file list: one row per table entry, its columns, sorting and sizes.
#include "app/listview/filelistctrl.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <numeric>

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "app/listview/rowsort.h"
#include "app/listview/textwidths.h"

#include "format/filetypes.h"
#include "format/safename.h"

VeskManager* vman = nullptr;

namespace {

int sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Names may be null when the table they came from is gone; such rows sort first.
int compareNames(const char* a, const char* b)
{
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    return std::strcmp(a, b);
}

const char* const kHeadings[] = {"File name", "Size", "Type", "Vesk", "Compression"};
const int kColumns = 5;

// Room the list keeps beside a cell's text (it clips the text 8 pixels before the
// column's edge) and a header's label (6 pixels on either side), with a little to spare.
const int kCellMargin = 12;
const int kHeadingMargin = 16;

int directed(int ascendingResult, long sortData) { return sortData ? ascendingResult : -ascendingResult; }

typedef int (*Comparison)(long, long, long);

Comparison comparisonFor(int column)
{
    switch (column) {
    case 0: return cmpFilename;
    case 1: return cmpSize;
    case 2: return cmpType;
    case 3: return cmpVesk;
    case 4: return cmpCompression;
    default: return nullptr;
    }
}

} // namespace

int cmpFilename(long item1, long item2, long sortData)
{
    if (!vman)
        return 0;
    const char* a = vman->GetFilename(int(item1));
    const char* b = vman->GetFilename(int(item2));
    return directed(compareNames(a, b), sortData);
}

int cmpSize(long item1, long item2, long sortData)
{
    if (!vman)
        return 0;
    uint32_t a = vman->GetFileSize(int(item1));
    uint32_t b = vman->GetFileSize(int(item2));
    return directed(a < b ? -1 : (a > b ? 1 : 0), sortData);
}

int cmpType(long item1, long item2, long sortData)
{
    if (!vman)
        return 0;
    int a = vman->GetFileType(int(item1));
    int b = vman->GetFileType(int(item2));
    return directed(sign(static_cast<long long>(a) - b), sortData);
}

int cmpVesk(long item1, long item2, long sortData)
{
    if (!vman)
        return 0;
    const char* a = vman->GetVeskname(int(item1));
    const char* b = vman->GetVeskname(int(item2));
    return directed(compareNames(a, b), sortData);
}

int cmpCompression(long item1, long item2, long sortData)
{
    if (!vman)
        return 0;
    int a = vman->GetCompressionType(int(item1));
    int b = vman->GetCompressionType(int(item2));
    return directed(sign(static_cast<long long>(a) - b), sortData);
}

wxBEGIN_EVENT_TABLE(FileListCtrl, wxListCtrl)
    EVT_LIST_COL_CLICK(-1, FileListCtrl::onColumnClick)
    EVT_LIST_ITEM_SELECTED(-1, FileListCtrl::onItemSelect)
    EVT_LIST_ITEM_DESELECTED(-1, FileListCtrl::onItemDeselect)
wxEND_EVENT_TABLE()

FileListCtrl::FileListCtrl(wxWindow* parent, VeskManager* mgr)
    : wxListCtrl(parent, -1, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL,
                 wxDefaultValidator, "listCtrl"),
      manager(mgr),
      ascending(false)
{
    for (int i = 0; i < kColumns; ++i)
        InsertColumn(i, kHeadings[i], wxLIST_FORMAT_LEFT, -1);
    setByUser.assign(size_t(kColumns), false);
    Bind(wxEVT_LIST_COL_BEGIN_DRAG, &FileListCtrl::onColumnDragStart, this);
    Bind(wxEVT_LIST_COL_END_DRAG, &FileListCtrl::onColumnDragEnd, this);
    bindTypeAhead();
}

FileListCtrl::~FileListCtrl() = default;

int FileListCtrl::Update(FileList** rows, int count)
{
    (void)rows;  // the cells are read through the manager, which holds this same table
    vman = manager;
    std::printf("Updating list control with %d data!\n", count);
    // Rows of an earlier table must go: their indices would name other files now.
    EmptyRows();
    if (count < 0)
        count = 0;
    all.resize(size_t(count));
    std::iota(all.begin(), all.end(), 0);
    // The filter stays for the next archive: its field still shows it.
    passes.assign(size_t(count), 1);
    filterRows(false);
    collectShown();
    SetItemCount(long(order.size()));
    std::vector<bool> fit(static_cast<size_t>(kColumns));
    for (int column = 0; column < kColumns; ++column)
        fit[size_t(column)] = !setByUser[size_t(column)];
    // Other rows now: nothing measured before counts.
    plainWidths.assign(size_t(kColumns), -1);
    fitColumns(fit);
    Refresh();
    shownRowsChanged();
    return 0;
}

void FileListCtrl::EmptyRows()
{
    DeleteAllItems();
    order.clear();
    order.shrink_to_fit();
    all.clear();
    all.shrink_to_fit();
    passes.clear();
    passes.shrink_to_fit();
    shownBytes = 0;
    // Table order until a header is clicked.
    sortColumn = -1;
    RemoveSortIndicator();
    shownRowsChanged();
}

long FileListCtrl::GetItemData(long item) const
{
    if (item < 0 || size_t(item) >= order.size())
        return -1;
    return order[size_t(item)];
}

wxString FileListCtrl::GetCellContentsString(long item, int column)
{
    if (item < 0 || item >= GetItemCount() || column < 0 || column >= GetColumnCount())
        return wxString();
    return GetItemText(item, column);
}

const char* FileListCtrl::cellBytes(int index, long column, CellBuffer& buffer) const
{
    const char* text = nullptr;
    switch (column) {
    case 0: text = manager->GetFilename(index); break;
    case 1: {
        auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size() - 1, manager->GetFileSize(index)).ptr;
        *end = '\0';
        return buffer.data();
    }
    case 2: text = FiletypeDescription(manager->GetFileType(index)); break;
    case 3: text = manager->GetVeskname(index); break;
    case 4: text = CompressionText(manager->GetCompressionType(index)); break;
    default: break;
    }
    return text ? text : "";
}

wxString FileListCtrl::OnGetItemText(long item, long column) const
{
    // The list reads a row's texts for every row whose state changes; while the mask
    // commands change many rows at once, nothing of that is drawn.
    if (!manager || changingSelection || item < 0 || size_t(item) >= order.size())
        return wxString();
    CellBuffer buffer;
    return ArchiveText(cellBytes(order[size_t(item)], column, buffer));
}

// The list control's own fitting would draw every row's text; a million rows fit as well
// from estimates with only the widest few measured whole.
void FileListCtrl::fitColumns(const std::vector<bool>& fit, bool markedOnly)
{
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    // Rows marked with a pending change are drawn bold, behind their mark.
    const bool marked = hasMarks();
    wxClientDC boldDc(this);
    boldDc.SetFont(GetFont().Bold());
    // The header keeps the GUI font until the list is given one of its own.
    wxClientDC headingDc(this);
    headingDc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    plainWidths.resize(size_t(kColumns), -1);
    std::vector<bool> plainAgain(fit.size());
    bool anyPlain = false;
    for (size_t column = 0; column < fit.size(); ++column) {
        plainAgain[column] = fit[column] && (!markedOnly || plainWidths[column] < 0);
        anyPlain = anyPlain || plainAgain[column];
    }
    // One pass over the rows for all columns: a row's record is read once, not once a column.
    TextWidths plainText(dc), boldText(boldDc);
    std::vector<WidestText> plain(kColumns, WidestText(plainText)), bold(kColumns, WidestText(boldText));
    CellBuffer buffer;
    if (manager && (anyPlain || marked))
        for (size_t pos = 0; pos < order.size(); ++pos) {
            bool isMarked = marked && RowMarkOf(order[pos]) != 0;
            if (!isMarked && !anyPlain)
                continue;
            for (int column = 0; column < kColumns; ++column) {
                if (isMarked ? fit[size_t(column)] : plainAgain[size_t(column)])
                    (isMarked ? bold : plain)[size_t(column)].Offer(pos, cellBytes(order[pos], column, buffer));
            }
        }
    for (int column = 0; column < kColumns; ++column) {
        if (!fit[size_t(column)])
            continue;
        auto text = [&](size_t pos) { return cellBytes(order[pos], column, buffer); };
        if (plainAgain[size_t(column)])
            plainWidths[size_t(column)] = plain[size_t(column)].Width(text);
        int cells = std::max(plainWidths[size_t(column)], bold[size_t(column)].Width(text));
        if (column == 0 && marked)
            cells += markRoom();
        int heading = std::max(dc.GetTextExtent(kHeadings[column]).GetWidth(),
                               headingDc.GetTextExtent(kHeadings[column]).GetWidth());
        wxListCtrl::SetColumnWidth(column, std::max(cells + kCellMargin, heading + kHeadingMargin));
    }
}

bool FileListCtrl::ColumnSetByUser(int column) const
{
    return column >= 0 && size_t(column) < setByUser.size() && setByUser[size_t(column)];
}

void FileListCtrl::SetColumnSetByUser(int column, bool set)
{
    if (column >= 0 && size_t(column) < setByUser.size())
        setByUser[size_t(column)] = set;
}

bool FileListCtrl::SetColumnWidth(int column, int width)
{
    if (width != wxLIST_AUTOSIZE && width != wxLIST_AUTOSIZE_USEHEADER)
        return wxListCtrl::SetColumnWidth(column, width);
    if (column < 0 || column >= kColumns)
        return false;
    setByUser[size_t(column)] = false;
    std::vector<bool> fit(static_cast<size_t>(kColumns), false);
    fit[size_t(column)] = true;
    fitColumns(fit);
    return true;
}

wxWindow* FileListCtrl::HeaderWindow() const
{
    // The generic list keeps its header window in a member of a class it does not
    // publish; the child at that address is it.
    for (wxWindow* child : GetChildren())
        if (static_cast<const void*>(child) == static_cast<const void*>(m_headerWin))
            return child;
    return nullptr;
}

wxWindow* FileListCtrl::RowsWindow() const
{
    for (wxWindow* child : GetChildren())
        if (static_cast<const void*>(child) == static_cast<const void*>(m_mainWin))
            return child;
    return nullptr;
}

void FileListCtrl::onColumnDragStart(wxListEvent& event)
{
    widthBeforeDrag = event.GetColumn() >= 0 ? GetColumnWidth(event.GetColumn()) : -1;
    event.Skip();
}

void FileListCtrl::onColumnDragEnd(wxListEvent& event)
{
    int column = event.GetColumn();
    // A click on a divider that moved nothing chooses nothing, and is the first half of
    // a double-click.
    if (column >= 0 && column < kColumns && GetColumnWidth(column) != widthBeforeDrag)
        setByUser[size_t(column)] = true;
    widthBeforeDrag = -1;
    event.Skip();
}

// The order is that of a stable sort by the column's comparison function, from keys read
// once per row rather than at every step of the sort.
void FileListCtrl::SortByColumn(int column, bool ascendingOrder)
{
    if (!comparisonFor(column) || all.empty())
        return;
    KeptRows kept = keepRows(false);
    if (manager)
        SortRows(all, *manager, column, ascendingOrder);
    collectShown();
    restoreRows(kept, false);
    sortColumn = column;
    sortAscending = ascendingOrder;
    ShowSortIndicator(column, ascendingOrder);
    Refresh();
    shownRowsChanged();
}

void FileListCtrl::onColumnClick(wxListEvent& event)
{
    int column = event.GetColumn();
    std::printf("Click!\n");
    if (column == -1)
        return;
    ascending = !ascending;
    std::printf("Column clucked! %d\n", column);
    if (!comparisonFor(column))
        return;
    SortByColumn(column, ascending);
}

void FileListCtrl::onItemSelect(wxListEvent& event) { (void)event; }

void FileListCtrl::onItemDeselect(wxListEvent& event) { (void)event; }
