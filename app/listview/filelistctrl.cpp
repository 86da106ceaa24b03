#include "app/listview/filelistctrl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

#include <wx/dcclient.h>

#include "archive/filetypes.h"
#include "archive/safename.h"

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
    static const char* const headings[] = {"File name", "Size", "Type", "Vesk", "Compression"};
    for (int i = 0; i < 5; ++i)
        InsertColumn(i, headings[i], wxLIST_FORMAT_LEFT, -1);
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
    order.resize(size_t(count));
    std::iota(order.begin(), order.end(), 0);
    SetItemCount(count);
    fitNameColumn();
    Refresh();
    return 0;
}

void FileListCtrl::EmptyRows()
{
    DeleteAllItems();
    order.clear();
    order.shrink_to_fit();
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

wxString FileListCtrl::OnGetItemText(long item, long column) const
{
    if (!manager || item < 0 || size_t(item) >= order.size())
        return wxString();
    int index = order[size_t(item)];
    switch (column) {
    case 0: return ArchiveText(manager->GetFilename(index));
    case 1: return wxString::Format("%u", static_cast<unsigned>(manager->GetFileSize(index)));
    case 2: return FiletypeDescription(manager->GetFileType(index));
    case 3: return ArchiveText(manager->GetVeskname(index));
    case 4: return CompressionText(manager->GetCompressionType(index));
    default: return wxString();
    }
}

// The list control's own fitting would measure every row; a table of a million names
// fits as well by measuring only the longest few.
void FileListCtrl::fitNameColumn()
{
    const size_t kMeasured = 256;
    size_t longest = 0;
    for (int32_t index : order) {
        const char* name = manager->GetFilename(index);
        if (name)
            longest = std::max(longest, std::strlen(name));
    }
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    int width = 0;
    size_t measured = 0;
    // Proportional glyphs make a slightly shorter name now and then the wider one.
    size_t threshold = longest > 3 ? longest - 3 : 0;
    for (size_t i = 0; i < order.size() && measured < kMeasured; ++i) {
        const char* name = manager->GetFilename(order[i]);
        if (!name || std::strlen(name) < threshold)
            continue;
        width = std::max(width, dc.GetTextExtent(ArchiveText(name)).GetWidth());
        ++measured;
    }
    // An empty list keeps its heading readable.
    width = std::max(width, dc.GetTextExtent(GetColumnCount() > 0 ? wxString("File name") : wxString()).GetWidth());
    SetColumnWidth(0, width + 16);
}

void FileListCtrl::SortByColumn(int column, bool ascendingOrder)
{
    Comparison cmp = comparisonFor(column);
    if (!cmp || order.empty())
        return;
    long count = long(order.size());

    // The selection and the focus belong to rows, not to positions: carry them along.
    long selectedCount = GetSelectedItemCount();
    bool all = selectedCount == count;
    std::vector<int32_t> selectedRows;
    if (!all && selectedCount > 0) {
        selectedRows.reserve(size_t(selectedCount));
        for (long pos = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); pos != -1;
             pos = GetNextItem(pos, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            selectedRows.push_back(order[size_t(pos)]);
    }
    long focusPos = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    int32_t focusRow = focusPos >= 0 && focusPos < count ? order[size_t(focusPos)] : -1;

    long direction = ascendingOrder ? 1 : 0;
    std::stable_sort(order.begin(), order.end(),
                     [cmp, direction](int32_t a, int32_t b) { return cmp(a, b, direction) < 0; });

    if (!selectedRows.empty() || focusRow >= 0) {
        std::vector<char> isSelected(selectedRows.empty() ? 0 : size_t(count));
        for (int32_t row : selectedRows)
            if (row >= 0 && size_t(row) < isSelected.size())
                isSelected[size_t(row)] = 1;
        if (!selectedRows.empty())
            SetItemState(-1, 0, wxLIST_STATE_SELECTED);
        for (long pos = 0; pos < count; ++pos) {
            int32_t row = order[size_t(pos)];
            long state = 0;
            if (!isSelected.empty() && size_t(row) < isSelected.size() && isSelected[size_t(row)])
                state |= wxLIST_STATE_SELECTED;
            if (row == focusRow)
                state |= wxLIST_STATE_FOCUSED;
            if (state)
                SetItemState(pos, state, state);
        }
    }
    Refresh();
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
