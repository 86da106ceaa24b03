#ifndef VEZ_APP_LISTVIEW_FILELISTCTRL_H
#define VEZ_APP_LISTVIEW_FILELISTCTRL_H

#include <cstdint>
#include <vector>

#include <wx/listctrl.h>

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
// drawn, so a table of a million rows costs four bytes a row here and fills at once.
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

    // Sorts by a column as a click on its header would, without flipping `ascending`.
    void SortByColumn(int column, bool ascendingOrder);

    void onColumnClick(wxListEvent& event);
    void onItemSelect(wxListEvent& event);
    void onItemDeselect(wxListEvent& event);

    VeskManager* manager;
    bool ascending;

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    void fitNameColumn();

    // Table index of each display position.
    std::vector<int32_t> order;

    wxDECLARE_EVENT_TABLE();
};

#endif
