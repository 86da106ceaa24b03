// SPDX-License-Identifier: GPL-2.0-or-later
// Pixel widths of column texts, estimated per character and measured for the widest few.
#include "app/listview/textwidths.h"

#include <algorithm>
#include <set>
#include <string>

#include "format/safename.h"

namespace {

// Texts measured whole for each column.
const size_t kMeasured = 64;

// Whatever kerning takes from or adds to a text stays well inside this slack, so the
// widest text is among those whose estimate comes this close to the top one.
int slackBelow(int top) { return std::max(top / 8, 8); }

} // namespace

TextWidths::TextWidths(wxDC& dc) : dc(dc)
{
    std::fill(std::begin(ascii), std::end(ascii), -1);
}

int TextWidths::advance(wxUniChar c)
{
    wxUniChar::value_type code = c.GetValue();
    if (code < 128) {
        int& w = ascii[code];
        if (w < 0)
            w = dc.GetTextExtent(wxString(c)).GetWidth();
        return w;
    }
    auto found = others.find(code);
    if (found != others.end())
        return found->second;
    int w = dc.GetTextExtent(wxString(c)).GetWidth();
    others.emplace(code, w);
    return w;
}

int TextWidths::Estimate(const char* text)
{
    if (!text)
        return 0;
    int sum = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    // The ASCII advances straight from the table: this runs for every cell of a million rows.
    for (; *p && *p < 0x80; ++p) {
        int w = ascii[*p];
        sum += w >= 0 ? w : advance(wxUniChar(*p));
    }
    if (!*p)
        return sum;
    // Rare: a name beyond ASCII goes through the same reading as the cell's text.
    sum = 0;
    for (wxUniChar c : ArchiveText(text))
        sum += advance(c);
    return sum;
}

int TextWidths::Measure(const char* text)
{
    return text && *text ? dc.GetTextExtent(ArchiveText(text)).GetWidth() : 0;
}

void WidestText::Offer(size_t key, const char* text)
{
    int estimate = widths->Estimate(text);
    top = std::max(top, estimate);
    if (estimate < top - slackBelow(top))
        return;
    candidates.emplace_back(estimate, key);
    // Numbered names of one width are all candidates: keep the list short as it grows.
    if (candidates.size() >= 8 * kMeasured)
        prune(2 * kMeasured);
}

void WidestText::prune(size_t keep)
{
    int floor = top - slackBelow(top);
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [floor](const std::pair<int, size_t>& c) { return c.first < floor; }),
                     candidates.end());
    if (candidates.size() > keep) {
        // The widest estimates stand for the many texts of about one width.
        std::nth_element(candidates.begin(), candidates.begin() + ptrdiff_t(keep), candidates.end(),
                         [](const std::pair<int, size_t>& a, const std::pair<int, size_t>& b) {
                             return a.first > b.first;
                         });
        candidates.resize(keep);
    }
}

int WidestText::Width(const std::function<const char*(size_t)>& text)
{
    prune(kMeasured);
    // Rows of one type or one archive share their text: each distinct text is measured once.
    std::set<std::string> distinct;
    for (const auto& c : candidates)
        distinct.insert(text(c.second));
    int widest = 0;
    for (const std::string& t : distinct)
        widest = std::max(widest, widths->Measure(t.c_str()));
    // Estimates that run wider than their texts keep the column a few pixels wider, never narrower.
    return std::max(widest, top);
}
