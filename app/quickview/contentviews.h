// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_QUICKVIEW_CONTENTVIEWS_H
#define VEZ_APP_QUICKVIEW_CONTENTVIEWS_H

#include <vector>

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/vlbox.h>

// A picture, fitted to the window or at its actual size (1:1, scrolled).
class PicturePanel : public wxScrolledCanvas {
public:
    PicturePanel(wxWindow* parent, const wxImage& image);
    void SetActualSize(bool on);
    bool ActualSize() const { return actual; }

    void OnDraw(wxDC& dc) override;

private:
    void onSize(wxSizeEvent& event);

    wxImage image;
    wxBitmap full;
    wxBitmap fitted;  // scaled to the last client size
    wxSize fittedFor;
    bool actual = false;
};

// A hex dump drawn line by line as the lines come into view, so a MiB of bytes costs
// nothing until it is scrolled through.
class HexDumpList : public wxVListBox {
public:
    HexDumpList(wxWindow* parent, std::vector<unsigned char> bytes);
    wxString Line(size_t i) const;
    size_t Bytes() const { return data.size(); }

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;

private:
    std::vector<unsigned char> data;
    wxCoord lineHeight;
};

#endif
