// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_GALLERY_THUMBGALLERY_H
#define VEZ_APP_GALLERY_THUMBGALLERY_H

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/timer.h>
#include <wx/vscroll.h>

#include "app/gallery/thumbcache.h"

class FileListCtrl;
class SharedArchives;
class ThumbLoader;
class VeskManager;

// The thumbnail sizes offered; the first screen uses the middle one until told.
const int kThumbSizes[] = {64, 128, 256};
const int kDefaultThumbSize = 128;

class wxDC;

// A cell's name cut to `width` pixels in the middle, so that both the start that tells
// pictures apart and the extension stay readable; the name itself when it fits.
wxString FitCellName(const wxString& name, const wxDC& dc, int width);

// The pictures among the rows the list shows, in the list's order, as a grid of
// thumbnails with their names. The grid keeps no selection of its own: it shows and
// changes the list's, so every command that works on the list's selection works here.
// Thumbnails are decoded on worker threads for the cells on screen and about to be;
// a cell shows a placeholder until its thumbnail is ready, or a mark when the picture
// cannot be shown, with the reason as its tooltip.
class ThumbnailGallery : public wxVScrolledWindow {
public:
    ThumbnailGallery(wxWindow* parent, FileListCtrl* list, VeskManager* manager);
    ~ThumbnailGallery() override;

    // Takes the cells anew from the rows the list shows (after opening, filtering or
    // sorting); thumbnails already made are kept.
    void RowsChanged();
    // Before the manager's table changes or goes: waits for the decodes in progress and
    // drops every thumbnail and cell.
    void ForgetArchive();

    void SetThumbSize(int size);
    int ThumbSize() const { return thumbSize; }
    // Full-range colours in the thumbnails, as extraction would write them.
    void SetFullRange(bool on);
    bool FullRange() const { return fullRange; }

    // Cells, in the list's order: the list position and the table row of each.
    size_t CellCount() const { return cells.size(); }
    long PositionOf(size_t cell) const { return cell < cells.size() ? cells[cell].position : -1; }
    int IndexOf(size_t cell) const { return cell < cells.size() ? cells[cell].index : -1; }
    // The cell showing list position `position`, or -1.
    long CellOfPosition(long position) const;
    // The cell of the list's focused row, or -1.
    long FocusedCell() const;
    // The cell under a point of the window, or -1.
    long CellAt(const wxPoint& point) const;
    // Where a cell lies in the window now (it may be off screen).
    wxRect CellRect(size_t cell) const;
    size_t Columns() const { return columns; }

    // Focuses a cell as a click does: alone selected, or with Ctrl toggled, or with
    // Shift the range from the last cell clicked; scrolled into view.
    void ClickCell(size_t cell, bool ctrl, bool shift);
    void ScrollToCell(size_t cell);

    // Whether every cell on screen shows its thumbnail or its mark.
    bool VisibleReady() const;
    // The reason a cell's picture cannot be shown; "" when it can or is not known yet.
    wxString ReasonOf(size_t cell) const;
    bool HasThumbnail(size_t cell) const;
    const ThumbCache& Cache() const { return cache; }

    // Connections to the window around: Enter or a double-click on a cell, the rows'
    // menu asked for over the grid, a drag of the selected cells begun. Unset ones do nothing.
    std::function<void(long position)> openQuickView;
    std::function<void(wxWindow* over, const wxPoint& where)> showRowsMenu;
    std::function<void(wxWindow* source)> dragOut;

protected:
    wxCoord OnGetRowHeight(size_t row) const override;

private:
    struct Cell {
        long position;
        int index;
    };

    void onPaint(wxPaintEvent& event);
    void onSize(wxSizeEvent& event);
    void onKeyDown(wxKeyEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onLeftDClick(wxMouseEvent& event);
    void onRightDown(wxMouseEvent& event);
    void onMotion(wxMouseEvent& event);
    void onContextMenu(wxContextMenuEvent& event);
    void onFocusChange(wxFocusEvent& event);
    void onFrameCommand(wxCommandEvent& event);

    void drawCell(wxDC& dc, size_t cell, const wxRect& rect);
    void layoutGrid();
    // Asks the workers for the cells on screen first, then those a screen below and
    // half a screen above, that have nothing to show yet.
    void requestThumbnails();
    void takeResults();
    void refreshCell(size_t cell);
    bool isSelected(size_t cell) const;
    void setSelected(size_t cell, bool on);
    void selectRange(size_t from, size_t to);
    void focusCell(size_t cell);
    wxString nameOf(size_t cell) const;
    void updateTooltip(long cell);

    FileListCtrl* list;
    VeskManager* manager;
    std::vector<Cell> cells;
    std::unordered_map<int, size_t> cellOfIndex;
    int thumbSize = kDefaultThumbSize;
    size_t columns = 1;
    int margin = 0;

    ThumbCache cache;
    // The archive files the workers read, mapped once for all of them.
    std::unique_ptr<SharedArchives> archives;
    std::unique_ptr<ThumbLoader> loader;
    // Takes up finished thumbnails a batch at a time, once the event loop has been round.
    wxTimer moreResults;

    // Shift+click and Shift+arrows select from here.
    long anchor = -1;
    // A plain press on a selected cell keeps a many-cell selection for a drag until the
    // button comes up without one.
    long pressedCell = -1;
    wxPoint pressedAt;
    bool dragging = false;
    long tooltipCell = -2;
    wxWindow* frame = nullptr;
    // Read by the workers; changed only after they have been stopped.
    std::atomic<bool> fullRange{false};
};

#endif
