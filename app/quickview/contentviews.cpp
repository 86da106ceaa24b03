// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view's bodies: a picture panel and a hex dump list.
#include "app/quickview/contentviews.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include "app/enlarge.h"
#include "app/quickview/entrycontent.h"

namespace {

// Bounds of the zoom ladder that StepZoom clamps to; Scale also caps a fitted whole factor at
// kMaxZoom.
const double kMaxZoom = 64;
const double kMinZoom = 1.0 / 64;

} // namespace

PicturePanel::PicturePanel(wxWindow* parent, const wxImage& img)
    : wxScrolledCanvas(parent, wxID_ANY), image(img)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE));
    // While fitting there is nothing to scroll, so the rate stays 0; applyZoom switches to
    // 16-pixel units once a zoom is chosen.
    SetScrollRate(0, 0);
    Bind(wxEVT_SIZE, &PicturePanel::onSize, this);
}

// eps lets a factor such as 1/3, which floating point holds inexactly, count as on the ladder.
// Examples: up from 0.5 gives 1/(ceil(2)-1) = 1, up from 1 gives floor(1)+1 = 2, down from 1 gives
// 1/(floor(1)+1) = 0.5, and an off-ladder 0.4 steps up to 1/(ceil(2.5)-1) = 0.5.
double PicturePanel::StepZoom(double scale, bool up)
{
    const double eps = 1e-9;
    double next;
    if (up)
        next = scale >= 1 - eps ? std::floor(scale + eps) + 1 : 1.0 / (std::ceil(1 / scale - eps) - 1);
    else
        next = scale > 1 + eps ? std::ceil(scale - eps) - 1 : 1.0 / (std::floor(1 / scale + eps) + 1);
    return std::min(kMaxZoom, std::max(kMinZoom, next));
}

// A chosen zoom wins; fitting without a readable picture or with an empty window draws at 1.
double PicturePanel::Scale() const
{
    if (zoom > 0)
        return zoom;
    wxSize area = GetClientSize();
    if (!image.IsOk() || area.x <= 0 || area.y <= 0)
        return 1;
    // Example: a 100x50 picture in a 450x300 window gives fit = min(4.5, 6) = 4.5, drawn at 4. An
    // 800x600 picture in 400x400 gives 0.5, kept as is even when it is off the ladder.
    double fit = std::min(double(area.x) / image.GetWidth(), double(area.y) / image.GetHeight());
    // A picture that fits is enlarged by the largest whole factor that still fits.
    return fit >= 1 ? std::min(kMaxZoom, std::floor(fit)) : fit;
}

void PicturePanel::SetZoom(double factor)
{
    zoom = factor;
    applyZoom();
}

void PicturePanel::ZoomIn() { SetZoom(StepZoom(Scale(), true)); }

void PicturePanel::ZoomOut() { SetZoom(StepZoom(Scale(), false)); }

// The virtual size is set to the scaled picture so the scrollbars cover it. Fitting resets it to
// the window and scrolls back to the origin, so no stale offset survives.
void PicturePanel::applyZoom()
{
    if (zoom > 0) {
        wxRect r = placed(zoom);
        SetScrollRate(16, 16);
        SetVirtualSize(r.width, r.height);
    } else {
        SetScrollRate(0, 0);
        SetVirtualSize(GetClientSize());
        Scroll(0, 0);
    }
    Refresh();
    double now = Scale();
    // The callback fires only when the drawn factor really changes. lastScale starts at 0, so the
    // first call reports the scale.
    if (now != lastScale) {
        lastScale = now;
        if (scaleChanged)
            scaleChanged();
    }
}

void PicturePanel::onSize(wxSizeEvent& event)
{
    // Skip keeps the canvas's own size handling. While fitting, a resize changes the factor; at a
    // fixed zoom only the centring moves, so a repaint is enough.
    event.Skip();
    if (zoom == 0)
        applyZoom();
    else
        Refresh();
}

wxRect PicturePanel::placed(double scale) const
{
    // At least one pixel each way, so a tiny picture at 1/64 still has an area.
    int w = std::max(1, int(std::lround(image.GetWidth() * scale)));
    int h = std::max(1, int(std::lround(image.GetHeight() * scale)));
    wxSize area = GetClientSize();
    // Centred while smaller than the window; from the corner (and scrolled) once larger.
    return wxRect(std::max(0, (area.x - w) / 2), std::max(0, (area.y - h) / 2), w, h);
}

wxImage PicturePanel::Rendered() const
{
    if (!image.IsOk())
        return wxImage();
    double scale = Scale();
    wxRect r = placed(scale);
    if (scale < 1)
        return ReduceBox(image, r.width, r.height);
    // Only what the window shows is enlarged, however large the factor.
    int k = int(std::lround(scale));
    wxPoint view = GetViewStart();
    int ux = 1, uy = 1;
    GetScrollPixelsPerUnit(&ux, &uy);
    wxSize area = GetClientSize();
    // The scroll position in pixels is view units times pixels per unit, less the picture's
    // offset, divided by k. Example: 10 units of 16 is 160 px; with r.x = 0 and k = 4, x0 = 40. A
    // 400-pixel-wide window then gives x1 = 40 + 100 + 2, and the 2 covers source pixels cut at
    // either edge.
    int x0 = std::max(0, view.x * std::max(ux, 1) - r.x) / k, y0 = std::max(0, view.y * std::max(uy, 1) - r.y) / k;
    int x1 = std::min(image.GetWidth(), x0 + area.x / k + 2), y1 = std::min(image.GetHeight(), y0 + area.y / k + 2);
    if (x1 <= x0 || y1 <= y0)
        return wxImage();
    wxImage part = image.GetSubImage(wxRect(x0, y0, x1 - x0, y1 - y0));
    return EnlargeWhole(part, k);
}

void PicturePanel::OnDraw(wxDC& dc)
{
    if (!image.IsOk())
        return;
    wxSize area = GetClientSize();
    if (area.x <= 0 || area.y <= 0)
        return;
    double scale = Scale();
    wxRect r = placed(scale);
    if (scale < 1) {
        // The reduced bitmap is kept and rebuilt only when the scale changes. An enlargement
        // depends on the scroll position, so it is rebuilt on each paint.
        if (reducedAt != scale || !reduced.IsOk()) {
            reduced = wxBitmap(Rendered());
            reducedAt = scale;
        }
        dc.DrawBitmap(reduced, r.x, r.y);
        drawn = true;
        return;
    }
    wxImage part = Rendered();
    if (!part.IsOk())
        return;
    int k = int(std::lround(scale));
    wxPoint view = GetViewStart();
    int ux = 1, uy = 1;
    GetScrollPixelsPerUnit(&ux, &uy);
    // The same first source pixel as in Rendered, so the part lands where that pixel lies in the
    // enlarged canvas: r.x + x0*k.
    int x0 = std::max(0, view.x * std::max(ux, 1) - r.x) / k, y0 = std::max(0, view.y * std::max(uy, 1) - r.y) / k;
    dc.DrawBitmap(wxBitmap(part), r.x + x0 * k, r.y + y0 * k);
    drawn = true;
}

wxString ZoomText(double scale)
{
    // Rounded to a whole percent: 1/3 gives 33%.
    return wxString::Format("%d%%", int(std::lround(scale * 100)));
}

HexDumpList::HexDumpList(wxWindow* parent, std::vector<unsigned char> bytes)
    : wxVListBox(parent, wxID_ANY), data(std::move(bytes))
{
    SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    // Two pixels of leading; OnDrawItem draws the text one pixel down inside that.
    lineHeight = dc.GetCharHeight() + 2;
    // The line count rounds up: 17 bytes make 2 lines, and no bytes make none.
    SetItemCount((data.size() + kHexBytesPerLine - 1) / kHexBytesPerLine);
}

wxString HexDumpList::Line(size_t i) const
{
    return HexDumpLine(data.data(), data.size(), i * kHexBytesPerLine);
}

void HexDumpList::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const
{
    dc.SetFont(GetFont());
    dc.SetTextForeground(IsSelected(n) ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                       : wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
    dc.DrawText(Line(n), rect.x + 4, rect.y + 1);
}

wxCoord HexDumpList::OnMeasureItem(size_t) const { return lineHeight; }
