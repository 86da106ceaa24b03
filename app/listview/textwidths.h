// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_LISTVIEW_TEXTWIDTHS_H
#define VEZ_APP_LISTVIEW_TEXTWIDTHS_H

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <wx/dc.h>

// Pixel widths of texts from an archive (bytes read as ArchiveText reads them) in the
// font of a device context.
class TextWidths {
public:
    explicit TextWidths(wxDC& dc);

    // The sum of the text's characters' advances: cheap, and within a few pixels of the
    // whole text's width, which kerning and shaping make a little different.
    int Estimate(const char* text);
    // The width of the text as drawn.
    int Measure(const char* text);

private:
    int advance(wxUniChar c);

    wxDC& dc;
    int ascii[128];
    std::unordered_map<wxUniChar::value_type, int> others;
};

// The width of the widest of many texts, offered one by one. Every text is estimated;
// only the few that can be the widest are kept, and measured whole at the end, so a
// million rows cost one pass of additions and a few hundred measurements. The result is
// at least the widest text's width, and exactly that unless the estimates run wider
// than the texts they stand for.
class WidestText {
public:
    explicit WidestText(TextWidths& widths) : widths(&widths) {}

    // `key` finds the text again for Width.
    void Offer(size_t key, const char* text);
    // `text(key)` gives an offered text again.
    int Width(const std::function<const char*(size_t)>& text);

private:
    void prune(size_t keep);

    TextWidths* widths;
    int top = 0;
    // Estimate and key of the texts that may be the widest.
    std::vector<std::pair<int, size_t>> candidates;
};

#endif
