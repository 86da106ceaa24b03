// SPDX-License-Identifier: GPL-2.0-or-later
// A million rows in the window: keystrokes in the filter field, a header click on every
// column, and select all with the counts field, each followed by the repaint the user
// waits for.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <wx/srchctrl.h>

#include "gui_bench_app.h"

namespace {

int kRows = 1000000;

bool writeArchive(const std::string& path, int count)
{
    VskWriter w;
    VskDirectoryPlan dir;
    dir.entries.resize(size_t(count));
    static const char* const ext[] = {"WAV", "BMP", "TXT", "MOD", "HTM"};
    for (int i = 0; i < count; ++i) {
        // Names out of order and sizes spread, so that sorting has work to do.
        unsigned scrambled = unsigned(i) * 2654435761u % unsigned(count);
        char name[40];
        std::snprintf(name, sizeof name, "DATA_%07u_%s.%s", scrambled, i % 7 ? "SND" : "PIC", ext[i % 5]);
        dir.entries[size_t(i)].name = name;
        dir.entries[size_t(i)].storedCode = uint32_t(i % 3);
        dir.entries[size_t(i)].content.assign(scrambled % 37, 'x');
    }
    w.addDirectory(dir);
    return w.writeFile(path);
}

// The processor time of the last timed step: on a machine shared with other work the
// clock alone says little about the step itself.
double lastCpu = 0;

template <typename F>
double timed(F&& step)
{
    std::clock_t c0 = std::clock();
    double t0 = NowSeconds();
    step();
    PaintNow();
    lastCpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
    return NowSeconds() - t0;
}

bool report(const char* what, double value, double limit)
{
    bool ok = Report(what, value, "s", limit);
    std::printf("    (processor time %.3f s)\n", lastCpu);
    return ok;
}

void clickHeader(int column)
{
    FileListCtrl* list = g_frame->listCtrl;
    wxListEvent event(wxEVT_LIST_COL_CLICK, list->GetId());
    event.SetEventObject(list);
    event.m_col = column;
    Quietly([&] { list->GetEventHandler()->ProcessEvent(event); });
}

void menu(int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(g_frame);
    g_frame->ProcessWindowEvent(event);
}

} // namespace

int main(int, char** argv)
{
    if (const char* rows = std::getenv("VEZ_BENCH_ROWS"))
        kRows = std::atoi(rows);
    if (!writeArchive("filter.vsk", kRows))
        return 2;
    if (!StartWindowWith(argv[0], "filter.vsk", "FILTER.VSK"))
        return 2;
    FileListCtrl* list = g_frame->listCtrl;
    bool ok = true;
    char what[96];

    // Keystrokes as typed: each text after the one before it.
    menu(ID_FILTER);
    PaintNow();
    struct Key {
        const char* text;
        const char* what;
    } keys[] = {
        {"1", "first letter, over every row"},
        {"12", "second letter"},
        {"123", "third letter"},
        {"12", "a letter taken back"},
        {"", "field emptied"},
        {"_pic", "first letters of a word in every row"},
        {"*7_SND.WAV", "a mask"},
        {"", "field emptied"},
    };
    for (const Key& k : keys) {
        double t = timed([&] { g_frame->filterField->SetValue(k.text); });
        std::snprintf(what, sizeof what, "filter keystroke, %s (%ld rows shown)", k.what, long(list->GetItemCount()));
        ok = report(what, t, 0.05) && ok;
    }

    for (int column = 0; column < 5; ++column) {
        // Two clicks, one each way.
        for (const char* way : {"first click", "second click"}) {
            double t = timed([&] { clickHeader(column); });
            std::snprintf(what, sizeof what, "sort %d rows by column %d, %s", kRows, column, way);
            ok = report(what, t, 0.3) && ok;
        }
    }

    list->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    PaintNow();
    double all = timed([] { menu(ID_SELECT_ALL); });
    std::snprintf(what, sizeof what, "select all of %d rows, with the counts field", kRows);
    ok = report(what, all, 0.3) && ok;
    std::printf("    (%s)\n", static_cast<const char*>(g_frame->statusBar->GetStatusText(1).utf8_str()));
    double none = timed([&] { list->SetItemState(-1, 0, wxLIST_STATE_SELECTED); });
    std::snprintf(what, sizeof what, "select none of %d rows, with the counts field", kRows);
    ok = report(what, none, 0.3) && ok;

    StopWindow();
    std::remove("filter.vsk");
    return ok ? 0 : 1;
}
