// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_LISTVIEW_FILELISTCTRL_H
#define VEZ_APP_LISTVIEW_FILELISTCTRL_H

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include <wx/listctrl.h>

#include "app/listview/rowfilter.h"
#include "archive/veskmanager.h"

// The manager whose rows the comparison functions read. The list control hands a
// comparison only two item data values and a sort value, so it cannot reach the view.
extern VeskManager* vman;

// Comparisons of two table indices; sortData non-zero sorts ascending. A null name (a row
// of a table that is gone) sorts before every real name.
int cmpFilename(long item1, long item2, long sortData);
int cmpSize(long item1, long item2, long sortData);
int cmpType(long item1, long item2, long sortData);
int cmpVesk(long item1, long item2, long sortData);
int cmpCompression(long item1, long item2, long sortData);

// The file list: a virtual report list. It keeps no text of its own, only the table index
// shown at each display position, and asks the manager for a cell's text when the cell is
// drawn, so a table of a million rows costs a few bytes a row here and fills at once.
// A filter narrows the rows shown; every command that works on list positions then works
// on the rows shown, and the rows hidden keep their place in the sorted order.
class NameMask;

class FileListCtrl : public wxListCtrl {
public:
    FileListCtrl(wxWindow* parent, VeskManager* manager);
    ~FileListCtrl() override;

    // Shows the rows of a table, in table order, replacing whatever was shown.
    int Update(FileList** rows, int count);
    using wxListCtrl::Update;
    // Shows no rows; for when the manager's table is gone.
    void EmptyRows();

    wxString GetCellContentsString(long item, int column);

    // The table index of the row at display position `item`; -1 for a position
    // without a row. Replaces the list control's own item data, which a virtual list
    // does not keep.
    long GetItemData(long item) const;

    // A column whose width the user chose by dragging its divider keeps that width when
    // the list is filled; the others are fitted to their texts.
    bool ColumnSetByUser(int column) const;
    void SetColumnSetByUser(int column, bool set);
    // wxLIST_AUTOSIZE and wxLIST_AUTOSIZE_USEHEADER fit the column to its heading and
    // every row's text (the list's own fitting reads only the rows on screen) and hand
    // it back to fitting; a double-click on a divider comes here.
    bool SetColumnWidth(int column, int width) override;
    // The window of the column headings, and the one below it that shows the rows.
    wxWindow* HeaderWindow() const;
    wxWindow* RowsWindow() const;

    // Sorts by a column as a click on its header would, without flipping `ascending`,
    // and shows the direction in that column's header. Rows whose keys are equal keep
    // the order they had.
    void SortByColumn(int column, bool ascendingOrder);
    // The column the rows are sorted by; -1 while they are in table order.
    int SortColumn() const { return sortColumn; }

    // Shows only the rows `filter` lets through, in the order they are sorted in; the
    // rows that stay keep their selection and focus.
    void SetFilter(const RowFilter& filter);
    const RowFilter& Filter() const { return filter; }
    // Rows of the table, shown or not.
    long TotalCount() const { return long(all.size()); }
    // The sizes of the rows shown, added up.
    uint64_t ShownBytes() const { return shownBytes; }
    // The selected rows and their sizes added up, kept as the selection changes.
    long SelectedCount() const;
    uint64_t SelectedBytes();
    // Every row shown selected.
    void SelectAll();

    // The manager's table grew, shrank or changed its rows' texts while the archive stayed
    // open (pending changes): the rows are taken again in the order sorted and under the
    // filter, keeping the selection, the focus and the scrolling. Rows new to the table come
    // last in table order until the rows are sorted again.
    void TableRowsChanged();
    // How each table row shows its pending change (a RowMark's value; 0 none); rows past
    // the end show none.
    void SetRowMarks(std::vector<unsigned char> marks);
    int RowMarkOf(int index) const { return index >= 0 && size_t(index) < marks.size() ? marks[size_t(index)] : 0; }
    // Selects the rows shown whose `flags` are set (by display position), focuses the row at
    // `focus` and scrolls the row at `top` to the top; -1 leaves either alone.
    void SetShownSelection(const std::vector<char>& flags, long focus, long top);
    // The direction of the last sort.
    bool SortAscending() const { return sortAscending; }

    // Called whenever the set or the order of the rows shown changes: a new table, a
    // sort, a filter.
    std::function<void()> onShownRowsChanged;
    // Called once the event loop runs after the rows shown or selected have changed.
    std::function<void()> onCountsChanged;

    // Selects (or deselects) every row whose name matches; the other rows keep their
    // state. Returns the number of rows that matched.
    long SelectByMask(const NameMask& mask, bool select);
    void InvertSelection();
    // Selects every shown row of `type`; the other rows keep their state. Returns the
    // number of rows of that type.
    long SelectOfType(Filetype type);
    // The selected display positions in display order, read in one pass.
    std::vector<long> SelectedPositions() const;
    // The display position of table row `index`; -1 when it is not shown.
    long PositionOf(int index) const;
    // Only the row at `pos` selected, focused and scrolled into view.
    void SelectOnly(long pos);
    // Selects or deselects one row; the others keep their state.
    void SetRowSelected(long pos, bool selected);
    // The position of the first row from `start` on (wrapping around) whose name begins
    // with `prefix`, in any letter case; -1 when none does.
    long FindByPrefix(const wxString& prefix, long start) const;
    // One typed character of type-ahead: letters typed in quick succession build a
    // prefix, and the focus moves to the next row whose name begins with it. False for
    // a character that is no part of a name (left to the list's own keys).
    bool TypeAhead(wxChar c, std::chrono::steady_clock::time_point when);

    void onColumnClick(wxListEvent& event);
    void onItemSelect(wxListEvent& event);
    void onItemDeselect(wxListEvent& event);

    VeskManager* manager;
    bool ascending;

protected:
    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;
    int OnGetItemColumnImage(long item, long column) const override;

private:
    // Room for a size in decimal and its terminator.
    typedef std::array<char, 16> CellBuffer;
    // A cell's text as archive bytes, never null; sizes are written into `buffer`.
    const char* cellBytes(int index, long column, CellBuffer& buffer) const;
    // Sizes the columns chosen by `fit` to their heading and their widest text: texts of
    // rows without a mark in the list's font, marked ones in bold. `markedOnly` measures
    // only the marked rows and takes the others' widths from the last full fit, which
    // spares a million rows' worth of measuring at every pending change.
    void fitColumns(const std::vector<bool>& fit, bool markedOnly = false);
    // Per column, the widest text of a row without a mark at the last full fit; -1 when
    // that column was not fitted since the rows were last read.
    std::vector<int> plainWidths;
    void onColumnDragStart(wxListEvent& event);
    void onColumnDragEnd(wxListEvent& event);

    void onChar(wxKeyEvent& event);
    // Whether each display position is selected, and the same made the list's selection.
    std::vector<char> selectionFlags() const;
    void applySelection(const std::vector<char>& flags);
    void followMirror(wxListEvent& event);
    // Ranges chosen with Shift: from `rangeAnchor` to the row focused, kept while the
    // focus stays at `rangeEnd`, the end of the last range.
    void selectRangeTo(long pos, bool keepOthers);
    long rangeKeyTarget(int code) const;
    void onRowsLeftDown(wxMouseEvent& event);
    long rangeAnchor = -1;
    long rangeEnd = -1;
    void bindTypeAhead();

    // Table index of each display position: the rows of `all` the filter lets through.
    std::vector<int32_t> order;
    // Every table row, in the order last sorted.
    std::vector<int32_t> all;
    // Per table row: the filter lets it through.
    std::vector<char> passes;
    RowFilter filter;
    uint64_t shownBytes = 0;
    int sortColumn = -1;
    bool sortAscending = true;
    // Pending changes: a mark per table row, with the look of each kind made on first use.
    std::vector<unsigned char> marks;
    void makeMarkLooks();
    bool hasMarks() const;
    // The width a mark takes before a name.
    int markRoom() const;
    // Fits the columns the user has not sized.
    void fitUnsetColumns();
    mutable std::vector<wxItemAttr> markAttrs;

    // The selection and focus, by table row, while the rows shown change.
    struct KeptRows {
        bool none = true;
        std::vector<char> selectedRow;  // empty when none or, for a sort, all are selected
        int32_t focusRow = -1;
    };
    KeptRows keepRows(bool rowsChange) const;
    void restoreRows(const KeptRows& kept, bool rowsChange);
    // Sets `passes` and `shownBytes` by the filter; when it `narrows` the last one, only
    // the rows that passed are looked at again.
    void filterRows(bool narrows);
    // Fills `order` from `all` and `passes`.
    void collectShown();
    void shownRowsChanged();

    // The selected count and bytes, followed through the list's events; recounted in
    // full when they cannot be followed.
    void onSelectionEvent(wxListEvent& event);
    void countsChanged();
    void recount();
    long countedSelected = 0;
    uint64_t countedBytes = 0;
    bool countsKnown = true;
    bool countsQueued = false;

    // The selection as the mask commands or a range last set it, then followed through the
    // list's events for single rows; it holds while its count agrees with the list's.
    std::vector<char> mirror;
    long mirrorSelected = 0;
    bool mirrorValid = false;
    bool changingSelection = false;

    // Per column: the user chose its width.
    std::vector<bool> setByUser;
    // The width of the column whose divider is being dragged, when the drag began.
    int widthBeforeDrag = -1;

    // Type-ahead: the letters typed so far and when the last one came.
    wxString typed;
    std::chrono::steady_clock::time_point lastTyped;

    wxDECLARE_EVENT_TABLE();
};

#endif
