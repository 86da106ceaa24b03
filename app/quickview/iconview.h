// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_QUICKVIEW_ICONVIEW_H
#define VEZ_APP_QUICKVIEW_ICONVIEW_H

#include <vector>

#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/string.h>

// One picture of an icon or cursor file, ready to show.
struct IconCell {
    wxImage image;    // not Ok when the picture cannot be shown
    wxString label;   // its size, colours and hot spot, or why it cannot be shown
    bool hasHotSpot = false;
    wxPoint hotSpot;
};

// Reads an icon or cursor file into its cells; false with `reason` when the file as a
// whole is damaged. `summary` is the line under the view: how many pictures, and why any
// cannot be shown.
bool ReadIconCells(const unsigned char* data, size_t size, std::vector<IconCell>& cells, wxString& summary,
                   wxString& reason);

// Every picture of an icon or cursor file side by side, on a chequered ground that shows
// transparency, enlarged by one whole factor when small, each with its size and hot spot
// (a red cross) under it.
class IconView : public wxScrolledCanvas {
public:
    IconView(wxWindow* parent, std::vector<IconCell> cells);
    const std::vector<IconCell>& Cells() const { return cells; }
    // The whole factor every picture of these cells is drawn at: the largest one's.
    static int Enlargement(const std::vector<IconCell>& cells);
    int Factor() const { return factor; }

    void OnDraw(wxDC& dc) override;

private:
    void layout();

    std::vector<IconCell> cells;
    int factor;
    std::vector<wxRect> places;  // each cell's picture area
};

#endif
