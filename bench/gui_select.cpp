// SPDX-License-Identifier: GPL-2.0-or-later
// Select by mask, invert and type-ahead over a list of a million rows, each followed by
// the repaint the user waits for.
#include <cstdio>
#include <cstdlib>

#include "engine/namemask.h"
#include "gui_bench_app.h"

namespace {

int kRows = 1000000;

template <typename F>
double bestOf(int rounds, F&& body)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        g_frame->listCtrl->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
        PaintNow();
        double t0 = NowSeconds();
        body();
        PaintNow();
        best = std::min(best, NowSeconds() - t0);
    }
    return best;
}

} // namespace

int main(int, char** argv)
{
    if (const char* rows = std::getenv("VEZ_BENCH_ROWS"))
        kRows = std::atoi(rows);
    if (!WriteListingArchive("million.vsk", kRows))
        return 2;
    if (!StartWindowWith(argv[0], "million.vsk", "MILLION.VSK"))
        return 2;
    FileListCtrl* list = g_frame->listCtrl;
    long matched = 0;
    double select = bestOf(3, [&] { matched = list->SelectByMask(NameMask("*.BMP"), true); });
    double several = bestOf(3, [&] { list->SelectByMask(NameMask("*.wav;FILE00?????.BMP"), true); });
    double invert = bestOf(3, [&] {
        list->SelectByMask(NameMask("*.BMP"), true);
        list->InvertSelection();
        list->SelectByMask(NameMask("*1.WAV"), false);
    });
    double sorted = bestOf(1, [&] {
        list->SelectByMask(NameMask("*.BMP"), true);
        list->SortByColumn(0, false);
    });
    double typeAhead = bestOf(3, [&] { list->FindByPrefix("FILE0999999", 0); });
    // Shift+End from the middle row, as the window that draws the rows gets the key, until
    // the counts are up to date and the rows an extraction would take are read.
    wxWindow* rows = list->GetChildren().empty() ? list : list->GetChildren().back();
    for (wxWindow* child : list->GetChildren())
        if (child->GetSize().GetHeight() > rows->GetSize().GetHeight())
            rows = child;
    size_t ranged = 0;
    double shiftEnd = bestOf(3, [&] {
        list->SelectOnly(kRows / 2);
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = WXK_END;
        key.m_shiftDown = true;
        key.SetEventObject(rows);
        rows->GetEventHandler()->ProcessEvent(key);
        list->SelectedBytes();
        ranged = list->SelectedPositions().size();
    });
    bool ok = Report("select by mask, 1,000,000 rows", select, "s", 0.3);
    ok = Report("select by two masks, 1,000,000 rows", several, "s", 0.3) && ok;
    ok = Report("select by mask, invert, deselect by mask, 1,000,000 rows", invert, "s", 0.6) && ok;
    ok = Report("select by mask, then sort by name keeping it, 1,000,000 rows", sorted, "s", 1.5) && ok;
    ok = Report("type-ahead to the last row, 1,000,000 rows", typeAhead, "s", 0.1) && ok;
    ok = Report("Shift+End from the middle, selection read, 1,000,000 rows", shiftEnd, "s", 0.3) && ok;
    ok = ranged == size_t(kRows - kRows / 2) && ok;
    std::printf("(%ld rows matched the mask)\n", matched);
    StopWindow();
    std::remove("million.vsk");
    return ok ? 0 : 1;
}
