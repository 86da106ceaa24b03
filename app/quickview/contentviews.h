// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_QUICKVIEW_CONTENTVIEWS_H
#define VEZ_APP_QUICKVIEW_CONTENTVIEWS_H

#include <functional>
#include <vector>

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/vlbox.h>

// A picture, fitted to the window or at a chosen zoom (scrolled when larger than the
// window, centred when smaller). Enlarging always goes by whole factors with
// nearest-neighbour sampling, so pixel art stays sharp; reducing averages.
class PicturePanel : public wxScrolledCanvas {
public:
    PicturePanel(wxWindow* parent, const wxImage& image);
    void SetActualSize(bool on) { SetZoom(on ? 1 : 0); }
    bool ActualSize() const { return zoom == 1; }
    // 0 fits the window; otherwise a factor: whole from 1 up, 1/n below 1.
    void SetZoom(double factor);
    void ZoomIn();
    void ZoomOut();
    bool Fitting() const { return zoom == 0; }
    // The factor the picture is drawn at now.
    double Scale() const;
    // Called when the factor drawn at changes (a zoom key, or a resize while fitting).
    void OnScaleChanged(std::function<void()> call) { scaleChanged = std::move(call); }
    // The picture as drawn at the current scale, cut to what the window shows.
    wxImage Rendered() const;
    // Where the scaled picture lies in the canvas.
    wxRect PictureArea() const { return placed(Scale()); }
    // The picture has been drawn on the screen at least once.
    bool Drawn() const { return drawn; }

    void OnDraw(wxDC& dc) override;

    // Next factor up or down from `scale` on the ladder ..., 1/3, 1/2, 1, 2, 3, ...
    static double StepZoom(double scale, bool up);

private:
    void onSize(wxSizeEvent& event);
    void applyZoom();
    // The scaled picture's area in the canvas's coordinates.
    wxRect placed(double scale) const;

    wxImage image;
    wxBitmap reduced;  // the whole picture reduced to `reducedAt`
    double reducedAt = 0;
    double zoom = 0;
    double lastScale = 0;
    bool drawn = false;
    std::function<void()> scaleChanged;
};

// "400%", "33%": a drawing scale for the note beside the picture's size.
wxString ZoomText(double scale);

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
