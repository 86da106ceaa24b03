// SPDX-License-Identifier: GPL-2.0-or-later
// The thumbnail grid: drawing the cells, keys and mouse on the list's selection, and feeding the workers.
#include "app/gallery/thumbgallery.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/tooltip.h>

#include "app/gallery/thumbdecode.h"
#include "app/gallery/thumbloader.h"
#include "app/listview/filelistctrl.h"
#include "app/quickview/entrycontent.h"
#include "archive/veskmanager.h"
#include "engine/batch.h"
#include "format/safename.h"

namespace {

// Padding in pixels. A cell is thumbSize + 2*kPad wide and thumbSize + 3*kPad + one text line
// tall, so a 128 size gives cells 140 pixels wide.
const int kPad = 6;
// The GUI thread turns finished thumbnails into bitmaps for at most this long at a time,
// so input and painting come between the batches.
const std::chrono::milliseconds kTakeBudget(8);
// The most results taken per Take call. A shorter batch means nothing more was waiting.
const size_t kTakeBatch = 16;

// hardware_concurrency may return 0, which counts as one core. For example, 0 or 1 cores give 2
// workers, 4 cores give 3, and 16 cores give 4.
unsigned workerCount()
{
    unsigned cores = std::thread::hardware_concurrency();
    // One core is left to the window where there are several; two workers at least, so
    // that one slow picture does not hold back the screen.
    return std::max(2u, std::min(4u, cores > 1 ? cores - 1 : 1u));
}

} // namespace

// wxControl::Ellipsize puts the ellipsis in the middle of the name and measures it with the DC's
// font.
wxString FitCellName(const wxString& name, const wxDC& dc, int width)
{
    return wxControl::Ellipsize(name, dc, wxELLIPSIZE_MIDDLE, width);
}

ThumbnailGallery::ThumbnailGallery(wxWindow* parent, FileListCtrl* l, VeskManager* m)
    : wxVScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      list(l),
      manager(m)
{
    // The image handlers are set up once here: the workers only read them.
    if (wxImage::GetHandlers().GetCount() <= 1)
        wxInitAllImageHandlers();
    // The paint style lets wxAutoBufferedPaintDC in onPaint draw the whole window. onPaint clears
    // the background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));

    // archives exists before the loader, whose decode callback uses archives.get().
    archives.reset(new SharedArchives);
    loader.reset(new ThumbLoader(
        workerCount(),
        [this](int index, int size, wxImage& thumbnail, std::string& reason) {
            // `manager` changes only once ForgetArchive has waited for this to end.
            return manager &&
                   DecodeThumbnail(manager->Table(), index, size, fullRange, thumbnail, reason, archives.get());
        },
        // The results are taken from a timer, which the event loop runs between input
        // and painting; queued calls would all run in one go while workers keep adding.
        [this] {
            // Many notices collapse into one pending timer tick, because the timer is started only
            // when it is not already running.
            CallAfter([this] {
                if (!moreResults.IsRunning())
                    moreResults.StartOnce(1);
            });
        }));

    // With this window as owner, the timer's events come here and are matched by the timer's id.
    moreResults.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { takeResults(); }, moreResults.GetId());
    Bind(wxEVT_PAINT, &ThumbnailGallery::onPaint, this);
    Bind(wxEVT_SIZE, &ThumbnailGallery::onSize, this);
    Bind(wxEVT_KEY_DOWN, &ThumbnailGallery::onKeyDown, this);
    Bind(wxEVT_LEFT_DOWN, &ThumbnailGallery::onLeftDown, this);
    Bind(wxEVT_LEFT_UP, &ThumbnailGallery::onLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &ThumbnailGallery::onLeftDClick, this);
    Bind(wxEVT_RIGHT_DOWN, &ThumbnailGallery::onRightDown, this);
    Bind(wxEVT_MOTION, &ThumbnailGallery::onMotion, this);
    Bind(wxEVT_CONTEXT_MENU, &ThumbnailGallery::onContextMenu, this);
    Bind(wxEVT_SET_FOCUS, &ThumbnailGallery::onFocusChange, this);
    Bind(wxEVT_KILL_FOCUS, &ThumbnailGallery::onFocusChange, this);
    // The selection commands of the menus change the list's selection, which this draws.
    frame = wxGetTopLevelParent(parent);
    // The frame's menu commands pass through onFrameCommand. The destructor unbinds it so the
    // frame never calls into a destroyed gallery.
    if (frame)
        frame->Bind(wxEVT_MENU, &ThumbnailGallery::onFrameCommand, this);
}

ThumbnailGallery::~ThumbnailGallery()
{
    if (frame)
        frame->Unbind(wxEVT_MENU, &ThumbnailGallery::onFrameCommand, this);
    // The timer stops and the loader goes first, while manager, archives and fullRange, which the
    // decode callback reads, are still whole.
    moreResults.Stop();
    loader.reset();
}

void ThumbnailGallery::onFrameCommand(wxCommandEvent& event)
{
    // Skip lets the frame's own handler run. The Refresh is deferred by CallAfter so it draws the
    // list's selection after that handler has changed it.
    event.Skip();
    if (IsShown())
        CallAfter([this] { Refresh(); });
}

// Every row has the same height. For example, a 128 size with a 15 pixel text line gives 128 + 18
// + 15 = 161.
wxCoord ThumbnailGallery::OnGetRowHeight(size_t row) const
{
    (void)row;
    return thumbSize + 3 * kPad + GetCharHeight();
}

// Whole cells fit across the width and the leftover is split as a left margin. For example, width
// 600 with 140 pixel cells gives 4 columns and a margin of 20. Ten cells then make 3 rows.
void ThumbnailGallery::layoutGrid()
{
    int cellWidth = thumbSize + 2 * kPad;
    int width = GetClientSize().GetWidth();
    columns = size_t(std::max(1, width / cellWidth));
    margin = std::max(0, (width - int(columns) * cellWidth) / 2);
    size_t rows = (cells.size() + columns - 1) / columns;
    // The focused cell is read before the row count changes so that the same cell can be scrolled
    // back into view.
    long focus = FocusedCell();
    SetRowCount(rows);
    RefreshAll();
    if (focus >= 0)
        ScrollToCell(size_t(focus));
}

void ThumbnailGallery::RowsChanged()
{
    // Cells follow the list's positions in ascending order, which the binary search in
    // CellOfPosition needs. cellOfIndex routes finished thumbnails, which come by table row, to
    // their cell.
    cells.clear();
    cellOfIndex.clear();
    if (manager && list) {
        long count = list->GetItemCount();
        for (long pos = 0; pos < count; ++pos) {
            int index = int(list->GetItemData(pos));
            const FileList* row = manager->Row(index);
            if (row && IsPictureEntry(row->filename, row->type)) {
                cellOfIndex[index] = cells.size();
                cells.push_back({pos, index});
            }
        }
    }
    // Old cell numbers now name other rows, so the anchor moves to the focused cell. tooltipCell
    // -2 matches neither a cell nor -1 (none), so the next motion sets the tooltip anew.
    anchor = FocusedCell();
    tooltipCell = -2;
    UnsetToolTip();
    layoutGrid();
    requestThumbnails();
}

void ThumbnailGallery::ForgetArchive()
{
    // The decodes must end before the shared archives and the cache are cleared, since workers
    // read both.
    loader->Forget(true);
    archives->Clear();
    cache.Clear();
    cells.clear();
    cellOfIndex.clear();
    anchor = -1;
    // With no cells this sets zero rows. No request follows, as there is nothing to ask for.
    layoutGrid();
}

void ThumbnailGallery::SetFullRange(bool on)
{
    // The same value keeps every thumbnail already made.
    if (on == fullRange)
        return;
    // Thumbnails made in the other colours are dropped and made again.
    loader->Forget(false);
    cache.Clear();
    fullRange = on;
    Refresh();
    requestThumbnails();
}

void ThumbnailGallery::SetThumbSize(int size)
{
    if (size == thumbSize)
        return;
    // Results still coming at the old size are also dropped in takeResults by their size.
    loader->Forget(false);
    cache.Clear();
    thumbSize = size;
    layoutGrid();
    requestThumbnails();
}

// For example, with cell positions {0, 2, 5}, position 2 gives cell 1. Position 3 finds 5, which
// does not match, so it gives -1, as does any list row that is not a picture.
long ThumbnailGallery::CellOfPosition(long position) const
{
    auto it = std::lower_bound(cells.begin(), cells.end(), position,
                               [](const Cell& c, long p) { return c.position < p; });
    return it != cells.end() && it->position == position ? long(it - cells.begin()) : -1;
}

long ThumbnailGallery::FocusedCell() const
{
    if (!list || cells.empty())
        return -1;
    // With no focused row GetNextItem gives -1, which no cell's position matches, so the result is
    // -1.
    return CellOfPosition(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED));
}

// y is measured from the first visible row, so cells above it get negative y. For example, row 2
// with row 5 first and height 161 gives y = -483.
wxRect ThumbnailGallery::CellRect(size_t cell) const
{
    size_t row = cell / columns, column = cell % columns;
    long first = long(GetVisibleRowsBegin());
    int height = OnGetRowHeight(0);
    int y = int((long(row) - first) * height);
    return wxRect(margin + int(column) * (thumbSize + 2 * kPad), y, thumbSize + 2 * kPad, height);
}

// Points in the left margin, the right margin past the last column, or past the last cell give -1.
long ThumbnailGallery::CellAt(const wxPoint& point) const
{
    if (point.x < margin || point.y < 0)
        return -1;
    size_t column = size_t((point.x - margin) / (thumbSize + 2 * kPad));
    if (column >= columns)
        return -1;
    size_t row = GetVisibleRowsBegin() + size_t(point.y / OnGetRowHeight(0));
    size_t cell = row * columns + column;
    return cell < cells.size() ? long(cell) : -1;
}

void ThumbnailGallery::ScrollToCell(size_t cell)
{
    if (cell >= cells.size() || columns == 0)
        return;
    size_t row = cell / columns;
    size_t first = GetVisibleRowsBegin();
    int height = OnGetRowHeight(0);
    // Counts whole rows on screen, at least 1. Scrolling down puts the row at the bottom: row 10
    // with 3 whole rows scrolls to row 8, showing 8 to 10.
    size_t whole = size_t(std::max(1, GetClientSize().GetHeight() / height));
    if (row < first)
        ScrollToRow(row);
    else if (row >= first + whole)
        ScrollToRow(row + 1 - whole);
}

bool ThumbnailGallery::HasThumbnail(size_t cell) const
{
    return cell < cells.size() && cache.Has(cells[cell].index);
}

wxString ThumbnailGallery::ReasonOf(size_t cell) const
{
    const std::string* reason = cell < cells.size() ? cache.Failure(cells[cell].index) : nullptr;
    return reason ? wxString::FromUTF8(reason->c_str()) : wxString();
}

bool ThumbnailGallery::VisibleReady() const
{
    // GetVisibleRowsEnd is one past the last row shown, so a partly visible last row counts too.
    size_t begin = GetVisibleRowsBegin() * columns;
    size_t end = std::min(cells.size(), GetVisibleRowsEnd() * columns);
    for (size_t cell = begin; cell < end; ++cell)
        if (!HasThumbnail(cell) && !cache.Failure(cells[cell].index))
            return false;
    return true;
}

wxString ThumbnailGallery::nameOf(size_t cell) const
{
    const char* name = manager ? manager->GetFilename(cells[cell].index) : nullptr;
    return name ? ArchiveText(name) : wxString();
}

// Cells that already have a thumbnail or a failure are never asked for again.
void ThumbnailGallery::requestThumbnails()
{
    if (!manager || cells.empty() || !IsShown()) {
        loader->Want({}, thumbSize);
        return;
    }
    // last is kept at least first so that last - first cannot wrap around.
    size_t first = GetVisibleRowsBegin(), last = std::max(first, GetVisibleRowsEnd());
    size_t screen = std::max<size_t>(1, last - first);
    size_t rows = GetRowCount();
    std::vector<int> wanted;
    auto add = [&](size_t fromRow, size_t toRow) {
        // The end is clamped to the row count and to the cells, so a short last row stops at the
        // final cell.
        size_t end = std::min(cells.size(), std::min(toRow, rows) * columns);
        for (size_t cell = fromRow * columns; cell < end; ++cell) {
            int index = cells[cell].index;
            if (!cache.Failure(index) && !cache.Has(index))
                wanted.push_back(index);
        }
    };
    // What is on screen, then the way the user is likely to go, then back.
    add(first, last);
    add(last, last + screen);
    // Half a screen above, clamped at the top. For example, first 10 with a screen of 4 rows adds
    // rows 8 and 9, while first 1 adds row 0.
    add(first > screen / 2 ? first - screen / 2 : 0, first);
    loader->Want(wanted, thumbSize);
}

// Takes batches until one comes back short, or until kTakeBudget has passed. In the second case
// the timer is restarted to take the rest later.
void ThumbnailGallery::takeResults()
{
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        std::vector<ThumbResult> results = loader->Take(kTakeBatch);
        for (ThumbResult& r : results) {
            // A result made before the size changed is dropped and never enters the cache.
            if (r.size != thumbSize)
                continue;
            if (r.ok)
                cache.Put(r.index, wxBitmap(r.image));
            else
                cache.PutFailure(r.index, r.reason);
            // A row no longer among the cells, for example one filtered out, is still cached but
            // not redrawn.
            auto it = cellOfIndex.find(r.index);
            if (it != cellOfIndex.end()) {
                refreshCell(it->second);
                // The pointer may already rest on it: its tooltip is told anew.
                if (long(it->second) == tooltipCell)
                    tooltipCell = -2;
            }
        }
        if (results.size() < kTakeBatch)
            return;
        if (std::chrono::steady_clock::now() - start >= kTakeBudget) {
            // More are waiting: after input and painting.
            if (!moreResults.IsRunning())
                moreResults.StartOnce(1);
            return;
        }
    }
}

// Only rows on screen are redrawn now. The others get drawn when they are painted.
void ThumbnailGallery::refreshCell(size_t cell)
{
    size_t row = cell / columns;
    if (row >= GetVisibleRowsBegin() && row < GetVisibleRowsEnd())
        RefreshRect(CellRect(cell), false);
}

bool ThumbnailGallery::isSelected(size_t cell) const
{
    // The selection is the list's own, read at the cell's list position.
    return list->GetItemState(cells[cell].position, wxLIST_STATE_SELECTED) != 0;
}

void ThumbnailGallery::setSelected(size_t cell, bool on)
{
    list->SetRowSelected(cells[cell].position, on);
    refreshCell(cell);
}

void ThumbnailGallery::selectRange(size_t from, size_t to)
{
    if (from > to)
        std::swap(from, to);
    // Item -1 clears the selection of every row before the range is set.
    list->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    // In ascending order, which the list takes fastest.
    for (size_t cell = from; cell <= to; ++cell)
        list->SetRowSelected(cells[cell].position, true);
    // Many cells may change, so the whole window is redrawn.
    Refresh();
}

void ThumbnailGallery::focusCell(size_t cell)
{
    long old = FocusedCell();
    // Focus lives in the list too. The old focused cell is redrawn to drop its focus rectangle.
    list->SetItemState(cells[cell].position, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    if (old >= 0)
        refreshCell(size_t(old));
    refreshCell(cell);
    ScrollToCell(cell);
}

void ThumbnailGallery::ClickCell(size_t cell, bool ctrl, bool shift)
{
    if (cell >= cells.size())
        return;
    // Shift without a valid anchor falls through to Ctrl or a plain click. A Shift range leaves
    // the anchor where it was, so each later Shift+click extends from the same cell.
    if (shift && anchor >= 0 && size_t(anchor) < cells.size()) {
        selectRange(size_t(anchor), cell);
    } else if (ctrl) {
        setSelected(cell, !isSelected(cell));
        anchor = long(cell);
    } else {
        list->SelectOnly(cells[cell].position);
        anchor = long(cell);
        Refresh();
    }
    focusCell(cell);
}

// Only cells on visible rows that touch the update region are drawn. Asking for thumbnails after
// each paint covers rows that scrolling has brought in.
void ThumbnailGallery::onPaint(wxPaintEvent& event)
{
    (void)event;
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetFont(GetFont());
    size_t first = GetVisibleRowsBegin(), last = GetVisibleRowsEnd();
    size_t end = std::min(cells.size(), last * columns);
    wxRegion update = GetUpdateRegion();
    for (size_t cell = first * columns; cell < end; ++cell) {
        wxRect rect = CellRect(cell);
        if (update.Contains(rect) != wxOutRegion)
            drawCell(dc, cell, rect);
    }
    requestThumbnails();
}

void ThumbnailGallery::drawCell(wxDC& dc, size_t cell, const wxRect& rect)
{
    const int index = cells[cell].index;
    const bool selected = isSelected(cell);
    if (selected) {
        wxColour highlight = wxSystemSettings::GetColour(HasFocus() ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_BTNSHADOW);
        dc.SetBrush(wxBrush(highlight));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(wxRect(rect).Deflate(1));
    }
    wxRect picture(rect.x + kPad, rect.y + kPad, thumbSize, thumbSize);
    // Find marks the thumbnail as just shown, so cells on screen are evicted last. The bitmap is
    // centred: a 128 by 64 bitmap in a 128 cell is drawn 32 pixels down.
    if (const wxBitmap* bitmap = cache.Find(index)) {
        dc.DrawBitmap(*bitmap, picture.x + (thumbSize - bitmap->GetWidth()) / 2,
                      picture.y + (thumbSize - bitmap->GetHeight()) / 2, true);
    } else if (cache.Failure(index)) {
        // The mark of a picture that cannot be shown: a red disc with a white cross.
        int r = std::max(8, thumbSize / 5);
        wxPoint c = picture.GetPosition() + wxPoint(thumbSize / 2, thumbSize / 2);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(200, 40, 40)));
        dc.DrawCircle(c, r);
        dc.SetPen(wxPen(*wxWHITE, std::max(2, r / 4)));
        int d = r / 2;
        dc.DrawLine(c.x - d, c.y - d, c.x + d, c.y + d);
        dc.DrawLine(c.x - d, c.y + d, c.x + d, c.y - d);
    } else {
        // The placeholder while the thumbnail is being made.
        wxColour back = GetBackgroundColour();
        dc.SetPen(wxPen(back.ChangeLightness(80)));
        dc.SetBrush(wxBrush(back.ChangeLightness(93)));
        // The box is inset by an eighth of the size on each side, so a 128 cell gets 16 pixels.
        dc.DrawRectangle(wxRect(picture).Deflate(thumbSize / 8));
    }
    wxString name = nameOf(cell);
    wxSize text = dc.GetTextExtent(name);
    // Shortening measures every character: only for the names that need it.
    if (text.x > rect.width - 2) {
        name = FitCellName(name, dc, rect.width - 2);
        text = dc.GetTextExtent(name);
    }
    dc.SetTextForeground(wxSystemSettings::GetColour(selected && HasFocus() ? wxSYS_COLOUR_HIGHLIGHTTEXT
                                                                            : wxSYS_COLOUR_LISTBOXTEXT));
    dc.DrawText(name, rect.x + (rect.width - text.x) / 2, picture.GetBottom() + kPad);
    // The focus rectangle is drawn only while the grid has the keyboard focus.
    if (HasFocus() && long(cell) == FocusedCell())
        wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(rect).Deflate(2));
}

void ThumbnailGallery::onSize(wxSizeEvent& event)
{
    event.Skip();
    layoutGrid();
}

void ThumbnailGallery::onFocusChange(wxFocusEvent& event)
{
    // The highlight colour and the focus rectangle depend on HasFocus, so every cell is redrawn.
    event.Skip();
    Refresh();
}

void ThumbnailGallery::onKeyDown(wxKeyEvent& event)
{
    // Alt combinations are skipped so they still reach the menus.
    if (cells.empty() || event.AltDown()) {
        event.Skip();
        return;
    }
    long focus = FocusedCell();
    long count = long(cells.size());
    long cols = long(columns);
    // Page keys move by the whole rows on screen, at least one.
    long pageRows = std::max(1, GetClientSize().GetHeight() / OnGetRowHeight(0));
    long target = -1;
    switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        if (focus >= 0 && openQuickView)
            openQuickView(cells[size_t(focus)].position);
        return;
    case WXK_LEFT: target = focus - 1; break;
    case WXK_RIGHT: target = focus + 1; break;
    case WXK_UP: target = focus - cols; break;
    case WXK_DOWN: target = focus + cols; break;
    case WXK_PAGEUP: target = focus - cols * pageRows; break;
    case WXK_PAGEDOWN: target = focus + cols * pageRows; break;
    case WXK_HOME: target = 0; break;
    case WXK_END: target = count - 1; break;
    case WXK_SPACE:
        if (event.ControlDown() && focus >= 0) {
            setSelected(size_t(focus), !isSelected(size_t(focus)));
            anchor = focus;
            return;
        }
        event.Skip();
        return;
    default:
        event.Skip();
        return;
    }
    // Without a focused cell every key but End starts at the first.
    if (focus < 0 && event.GetKeyCode() != WXK_END)
        target = 0;
    // For example, with 10 cells and 4 columns, Down from cell 8 gives 12, which becomes 9. Up
    // from cell 1 gives -3, which becomes 0.
    target = std::max(0L, std::min(count - 1, target));
    // Ctrl alone moves only the focus. Shift selects from the anchor, and no modifier selects just
    // the target.
    if (event.ControlDown() && !event.ShiftDown())
        focusCell(size_t(target));
    else
        ClickCell(size_t(target), false, event.ShiftDown());
}

void ThumbnailGallery::onLeftDown(wxMouseEvent& event)
{
    SetFocus();
    long cell = CellAt(event.GetPosition());
    pressedCell = -1;
    dragging = false;
    if (cell < 0)
        return;
    pressedAt = event.GetPosition();
    pressedCell = cell;
    // A press on a selected cell may begin a drag of the whole selection.
    if (!event.ControlDown() && !event.ShiftDown() && isSelected(size_t(cell))) {
        focusCell(size_t(cell));
        return;
    }
    ClickCell(size_t(cell), event.ControlDown(), event.ShiftDown());
    // This press is fully handled, so onLeftUp must not click again.
    pressedCell = -1;
}

void ThumbnailGallery::onLeftUp(wxMouseEvent& event)
{
    (void)event;
    // A release without a drag makes the pressed cell the only selection.
    if (pressedCell >= 0 && !dragging)
        ClickCell(size_t(pressedCell), false, false);
    pressedCell = -1;
    dragging = false;
}

void ThumbnailGallery::onLeftDClick(wxMouseEvent& event)
{
    long cell = CellAt(event.GetPosition());
    if (cell >= 0 && openQuickView)
        openQuickView(cells[size_t(cell)].position);
}

void ThumbnailGallery::onRightDown(wxMouseEvent& event)
{
    SetFocus();
    long cell = CellAt(event.GetPosition());
    // The menu works on the selection; a cell outside it becomes the selection.
    if (cell >= 0 && !isSelected(size_t(cell)))
        ClickCell(size_t(cell), false, false);
    event.Skip();  // the context-menu event follows
}

void ThumbnailGallery::onContextMenu(wxContextMenuEvent& event)
{
    if (!showRowsMenu)
        return;
    wxPoint where = event.GetPosition();
    // wxDefaultPosition marks a menu asked for from the keyboard. Mouse positions come in screen
    // coordinates and are turned into client ones.
    if (where == wxDefaultPosition) {
        // From the keyboard: under the focused cell.
        long focus = FocusedCell();
        where = focus >= 0 ? CellRect(size_t(focus)).GetBottomLeft() : wxPoint(0, 0);
    } else {
        where = ScreenToClient(where);
    }
    showRowsMenu(this, where);
}

void ThumbnailGallery::onMotion(wxMouseEvent& event)
{
    // The drag begins past the system threshold, and at least 3 pixels on either axis. dragging
    // makes dragOut run once per press.
    if (event.LeftIsDown() && pressedCell >= 0 && !dragging) {
        wxPoint moved = event.GetPosition() - pressedAt;
        int threshold = wxSystemSettings::GetMetric(wxSYS_DRAG_X, this);
        if (std::abs(moved.x) > std::max(3, threshold) || std::abs(moved.y) > std::max(3, threshold)) {
            dragging = true;
            if (dragOut)
                dragOut(this);
        }
        return;
    }
    // Without a pending drag the pointer only updates the tooltip.
    updateTooltip(CellAt(event.GetPosition()));
}

void ThumbnailGallery::updateTooltip(long cell)
{
    // The tooltip is set only when the cell under the pointer changes.
    if (cell == tooltipCell)
        return;
    tooltipCell = cell;
    // A failure reason takes precedence over the name.
    wxString reason = cell >= 0 ? ReasonOf(size_t(cell)) : wxString();
    if (!reason.empty())
        SetToolTip(reason);
    else if (cell >= 0)
        SetToolTip(nameOf(size_t(cell)));
    else
        UnsetToolTip();
}
