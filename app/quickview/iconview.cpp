// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view's icon and cursor body: every picture of the file with its details.
#include "app/quickview/iconview.h"

#include <algorithm>
#include <string>

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/settings.h>

#include "app/enlarge.h"
#include "codec/iconfile.h"

namespace {

// Pixels of space between cells and around the edge: the first cell starts this far in, every cell
// starts this far down, and the virtual height adds it above and below.
const int kGap = 16;
// Room is kept under every picture for three lines of label, however many lines a cell's label
// has, so all cells share one height.
const int kLabelLines = 3;
const int kTargetSide = 96;  // small pictures are enlarged towards this

// PNG pictures go through wxWidgets' PNG reader and are the only case that can set `error`; every
// other picture is copied from the codec's RGBA pixels into wxImage's separate RGB and alpha
// planes.
wxImage toImage(const IconImage& icon, wxString& error)
{
    wxImage image;
    if (icon.isPng) {
        // Only wxImage's built-in BMP handler is registered by default, so a count of one or fewer
        // means the PNG handler must be added before the first load.
        if (wxImage::GetHandlers().GetCount() <= 1)
            wxInitAllImageHandlers();
        wxMemoryInputStream in(icon.png.data(), icon.png.size());
        // Silences wx's log while loading, so a broken PNG reaches the label through `error`
        // rather than a message box.
        wxLogNull quiet;
        if (!image.LoadFile(in, wxBITMAP_TYPE_PNG) || !image.IsOk())
            error = "its PNG data cannot be read";
        return image;
    }
    // The image is not cleared, because the loop below writes every pixel; `icon.rgba` must hold
    // width * height * 4 bytes.
    image.Create(int(icon.width), int(icon.height), false);
    image.SetAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    // The pixel count is formed in size_t, so width times height is not computed in a narrower
    // type.
    for (size_t i = 0, n = size_t(icon.width) * icon.height; i < n; ++i) {
        rgb[3 * i] = icon.rgba[4 * i];
        rgb[3 * i + 1] = icon.rgba[4 * i + 1];
        rgb[3 * i + 2] = icon.rgba[4 * i + 2];
        alpha[i] = icon.rgba[4 * i + 3];
    }
    return image;
}

} // namespace

// A failure of the whole file returns false with `reason` and leaves `cells` empty. A picture that
// fails on its own still gets a cell, with no image and the error as its label, and it is counted
// in the summary. For example, three pictures with the second broken give "Icon with 3 pictures; 1
// cannot be shown. Image 2: ...".
bool ReadIconCells(const unsigned char* data, size_t size, std::vector<IconCell>& cells, wxString& summary,
                   wxString& reason)
{
    cells.clear();
    IconFile file;
    std::string why;
    if (!ReadIconFile(data, size, file, why)) {
        reason = wxString::FromUTF8(why.c_str());
        return false;
    }
    size_t bad = 0;
    wxString firstError;
    for (size_t i = 0; i < file.images.size(); ++i) {
        const IconImage& icon = file.images[i];
        IconCell cell;
        // The codec's own error for this picture is checked first; toImage runs only when that is
        // empty and may then fill `error` itself.
        wxString error = wxString::FromUTF8(icon.error.c_str());
        if (error.empty())
            cell.image = toImage(icon, error);
        wxString size = wxString::Format("%u x %u", icon.width, icon.height);
        if (!error.empty()) {
            // Any partly loaded image is dropped, because an image that is not Ok is what marks a
            // cell as unshowable to Enlargement, layout and OnDraw.
            cell.image = wxImage();
            cell.label = wxString::Format("Image %zu: %s", i + 1, error);
            // Only the first failure's label goes into the summary; the rest are only counted.
            if (bad++ == 0)
                firstError = cell.label;
        } else {
            // Labels such as "32 x 32, 8 bits", "16 x 16, 1 bit" or "256 x 256, PNG".
            cell.label = size + (icon.isPng                ? wxString(", PNG")
                                 : icon.bitCount == 1 ? wxString(", 1 bit")
                                                      : wxString::Format(", %u bits", icon.bitCount));
            // Only cursor files get hot spots. They are in picture pixels and are scaled by the
            // view's factor when drawn.
            if (file.cursor) {
                cell.hasHotSpot = true;
                cell.hotSpot = wxPoint(int(icon.hotX), int(icon.hotY));
                cell.label += wxString::Format("\nhot spot %u, %u", icon.hotX, icon.hotY);
            }
        }
        cells.push_back(cell);
    }
    size_t n = cells.size();
    // One cell gives the singular, as in "Cursor with 1 picture".
    summary = wxString::Format("%s with %zu %s", file.cursor ? "Cursor" : "Icon", n, n == 1 ? "picture" : "pictures");
    if (bad)
        summary += wxString::Format("; %zu cannot be shown. %s", bad, firstError);
    return true;
}

// The largest side of any showable picture decides the factor: 96 / side, kept between 1 and 4. A
// largest side of 32 gives 3, 16 gives 6 capped to 4, 48 gives 2, and 64 or 256 give 1. With no
// showable picture the factor is 1.
int IconView::Enlargement(const std::vector<IconCell>& cells)
{
    // One factor for the whole file, so its pictures keep their sizes relative to each other.
    int side = 0;
    for (const IconCell& cell : cells)
        if (cell.image.IsOk())
            side = std::max(side, std::max(cell.image.GetWidth(), cell.image.GetHeight()));
    return side <= 0 ? 1 : std::max(1, std::min(4, kTargetSide / side));
}

// `factor` is computed from the `cells` member, which is already moved in because the header
// declares `cells` before `factor`.
IconView::IconView(wxWindow* parent, std::vector<IconCell> c)
    : wxScrolledCanvas(parent, wxID_ANY), cells(std::move(c)), factor(Enlargement(cells))
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    SetScrollRate(16, 16);
    // `places` is filled here once; OnDraw indexes it by cell, so it must match `cells` before the
    // first paint.
    layout();
}

void IconView::layout()
{
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    int lineHeight = dc.GetCharHeight();
    int x = kGap, height = 0;
    places.clear();
    for (const IconCell& cell : cells) {
        // An unshowable cell has no picture area, so its width comes from its label alone.
        int k = cell.image.IsOk() ? factor : 1;
        wxSize picture = cell.image.IsOk() ? wxSize(cell.image.GetWidth() * k, cell.image.GetHeight() * k) : wxSize(0, 0);
        int w = picture.x, textWidth = 0;
        for (const wxString& line : wxSplit(cell.label, '\n'))
            textWidth = std::max(textWidth, dc.GetTextExtent(line).x);
        w = std::max(w, textWidth);
        // The rectangle covers only the picture, as wide as the larger of the scaled picture and
        // the widest label line; OnDraw puts the text below it.
        places.push_back(wxRect(x, kGap, w, picture.y));
        // A 32-pixel picture at factor 3 needs 96 pixels plus three label lines.
        height = std::max(height, picture.y + lineHeight * kLabelLines);
        x += w + kGap;
    }
    // `x` already ends with one gap after the last cell.
    SetVirtualSize(x, height + 2 * kGap);
}

// Each cell is drawn in the rectangle that layout gave it: chequer, picture, hot spot cross, then
// the label lines below.
void IconView::OnDraw(wxDC& dc)
{
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    for (size_t i = 0; i < cells.size(); ++i) {
        const IconCell& cell = cells[i];
        const wxRect& r = places[i];
        int textTop = r.y;
        if (cell.image.IsOk()) {
            int k = factor;
            int w = cell.image.GetWidth() * k, h = cell.image.GetHeight() * k;
            // A chequered ground under the picture shows where it is transparent.
            dc.SetPen(*wxTRANSPARENT_PEN);
            // The squares are 8 pixels on screen, counted in scaled pixels; the last row and
            // column are cut to fit the picture.
            for (int y = 0; y < h; y += 8)
                for (int x = 0; x < w; x += 8) {
                    // x and y are multiples of 8, so the parity alternates: (8,0) gives 1 and
                    // grey, (8,8) gives 2 % 2 = 0 and white.
                    dc.SetBrush(((x + y) / 8) % 2 ? wxColour(204, 204, 204) : wxColour(255, 255, 255));
                    dc.DrawRectangle(r.x + x, r.y + y, std::min(8, w - x), std::min(8, h - y));
                }
            // Drawn with transparency over the chequer, at the factor layout used for its size.
            dc.DrawBitmap(wxBitmap(EnlargeWhole(cell.image, k)), r.x, r.y, true);
            if (cell.hasHotSpot) {
                // Source pixel hx covers scaled pixels hx*k to hx*k+k-1, so k/2 finds its middle:
                // at k = 3 a hot spot (5, 2) lands at 16, 7 from the corner.
                int cx = r.x + cell.hotSpot.x * k + k / 2, cy = r.y + cell.hotSpot.y * k + k / 2;
                dc.SetPen(wxPen(*wxRED, 1));
                dc.DrawLine(cx - 5, cy, cx + 6, cy);
                dc.DrawLine(cx, cy - 5, cx, cy + 6);
            }
            // The text starts 4 pixels below the picture; for an unshowable cell it starts at the
            // top of its rectangle.
            textTop += h + 4;
        }
        int y = textTop;
        for (const wxString& line : wxSplit(cell.label, '\n')) {
            dc.DrawText(line, r.x, y);
            y += dc.GetCharHeight();
        }
    }
}
