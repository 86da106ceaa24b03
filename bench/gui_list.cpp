// SPDX-License-Identifier: GPL-2.0-or-later
// The file list with many rows: filling and drawing it after an open, sorting it by a
// header click, and the memory a row costs.
#include <cstdio>
#include <string>

#include <malloc.h>
#include <unistd.h>

#include "tests/support/vskwriter.h"
#include "bench_util.h"
#include "gui_bench_app.h"

namespace {

// Builds a one-directory archive of count entries with no content, named from the index scrambled
// by multiplying modulo 2^32 and then modulo count. For example, with count 100000 and i = 1,
// 2654435761 % 100000 gives 35761, so the name is "F0035761.WAV". The extension and storedCode
// cycle with i by 5 and 3.
bool writeArchive(const std::string& path, int count)
{
    VskWriter w;
    VskDirectoryPlan dir;
    dir.entries.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        // Names out of order, so that sorting has work to do.
        unsigned scrambled = unsigned(i) * 2654435761u % unsigned(count);
        char name[32];
        static const char* const ext[] = {"WAV", "BMP", "TXT", "MOD", "HTM"};
        // The scrambled value is below count, which is at most 1000000, so it takes at most 7
        // digits and the name stays within the 32-byte buffer.
        std::snprintf(name, sizeof name, "F%07u.%s", scrambled, ext[i % 5]);
        dir.entries[size_t(i)].name = name;
        dir.entries[size_t(i)].storedCode = uint32_t(i % 3);
    }
    w.addDirectory(dir);
    return w.writeFile(path);
}

// Sends the column-click event straight to the list's own handler, so the list's sort runs as it
// would for a real header click. The caller wraps it in Quietly.
void clickHeader(int column)
{
    FileListCtrl* list = g_frame->listCtrl;
    wxListEvent event(wxEVT_LIST_COL_CLICK, list->GetId());
    event.SetEventObject(list);
    event.m_col = column;
    list->GetEventHandler()->ProcessEvent(event);
}

} // namespace

int main(int, char** argv)
{
    if (!StartWindow(argv[0]))
        return 2;
    bool ok = true;
    for (int count : {100000, 1000000}) {
        std::string path = "list-" + std::to_string(count) + ".vsk";
        if (!writeArchive(path, count))
            return 2;
        // The 1000000-row case gets 3 s for each timed step; the 100000-row case gets 0.5 s.
        double limit = count >= 1000000 ? 3.0 : 0.5;

        // The writer's freed blocks would otherwise be reused and hide what the rows cost.
        malloc_trim(0);
        // Peak memory counts from this reset, so the growth covers the open, the fill and all
        // three sorts.
        ResetPeakRss();
        long before = RssBytes();
        double fill = 0, sortName = 0, sortType = 0, sortSize = 0;
        bool opened = true;
        Quietly([&] {
            // A nonzero result means the open failed; returning leaves opened false, and that is
            // caught after Quietly.
            if (g_frame->manager->OpenCoreVesk(path.c_str(), "LIST.VSK") != 0) {
                opened = false;
                return;
            }
            // Each step is timed through PaintNow, so the time runs until the list is drawn, not
            // only until it is updated.
            auto timed = [](auto&& step) {
                double t0 = NowSeconds();
                step();
                PaintNow();
                return NowSeconds() - t0;
            };
            fill = timed([] { g_frame->listCtrl->Update(g_frame->manager->fileTable, g_frame->manager->fileCount); });
            sortName = timed([&] { clickHeader(0); });
            sortType = timed([&] { clickHeader(2); });
            sortSize = timed([&] { clickHeader(1); });
        });
        if (!opened || g_frame->listCtrl->GetItemCount() != count) {
            std::fprintf(stderr, "open failed\n");
            return 1;
        }
        // This uses peak growth rather than current memory. For example, 300 MB of growth over
        // 1000000 rows gives 300 B a row, under the 400 B limit.
        double perRow = double(PeakRssBytes() - before) / count;
        char what[96];
        std::snprintf(what, sizeof what, "list of %d rows: fill and draw after the open", count);
        ok &= Report(what, fill, "s", limit);
        std::snprintf(what, sizeof what, "list of %d rows: header click, by name", count);
        ok &= Report(what, sortName, "s", limit);
        std::snprintf(what, sizeof what, "list of %d rows: header click, by type", count);
        ok &= Report(what, sortType, "s", limit);
        std::snprintf(what, sizeof what, "list of %d rows: header click, by size", count);
        ok &= Report(what, sortSize, "s", limit);
        std::snprintf(what, sizeof what, "list of %d rows: peak memory per row (table and list)", count);
        ok &= Report(what, perRow, "B", 400);
        unlink(path.c_str());
    }
    StopWindow();
    return ok ? 0 : 1;
}
