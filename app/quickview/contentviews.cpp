// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view's bodies: a picture panel and a hex dump list.
#include "app/quickview/contentviews.h"

#include <algorithm>

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include "app/quickview/entrycontent.h"

PicturePanel::PicturePanel(wxWindow* parent, const wxImage& img)
    : wxScrolledCanvas(parent, wxID_ANY), image(img), full(img)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE));
    SetScrollRate(0, 0);
    Bind(wxEVT_SIZE, &PicturePanel::onSize, this);
}

void PicturePanel::SetActualSize(bool on)
{
    actual = on;
    if (actual) {
        SetVirtualSize(image.GetWidth(), image.GetHeight());
        SetScrollRate(16, 16);
    } else {
        SetScrollRate(0, 0);
        SetVirtualSize(GetClientSize());
        Scroll(0, 0);
    }
    Refresh();
}

void PicturePanel::onSize(wxSizeEvent& event)
{
    if (!actual)
        Refresh();
    event.Skip();
}

void PicturePanel::OnDraw(wxDC& dc)
{
    if (!full.IsOk())
        return;
    if (actual) {
        dc.DrawBitmap(full, 0, 0);
        return;
    }
    wxSize area = GetClientSize();
    if (area.x <= 0 || area.y <= 0)
        return;
    if (fittedFor != area) {
        double scale = std::min(double(area.x) / image.GetWidth(), double(area.y) / image.GetHeight());
        int w = std::max(1, int(image.GetWidth() * scale)), h = std::max(1, int(image.GetHeight() * scale));
        fitted = (w == image.GetWidth() && h == image.GetHeight())
                     ? full
                     : wxBitmap(image.Scale(w, h, scale < 1 ? wxIMAGE_QUALITY_BOX_AVERAGE : wxIMAGE_QUALITY_NORMAL));
        fittedFor = area;
    }
    dc.DrawBitmap(fitted, (area.x - fitted.GetWidth()) / 2, (area.y - fitted.GetHeight()) / 2);
}

HexDumpList::HexDumpList(wxWindow* parent, std::vector<unsigned char> bytes)
    : wxVListBox(parent, wxID_ANY), data(std::move(bytes))
{
    SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    lineHeight = dc.GetCharHeight() + 2;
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
