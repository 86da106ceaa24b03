// SPDX-License-Identifier: GPL-2.0-or-later
// Extract all bitmaps through the window's command, its progress dialog showing as a user
// sees it, against the same extraction through the core alone, without a window: the
// status bar and the dialog may cost little on top.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/progress/progressrun.h"
#include "bench_util.h"
#include "gui_bench_app.h"

namespace {

int dialogRefreshes = 0;

const int kBitmaps = 20000;

std::vector<unsigned char> gameBitmap(unsigned seed)
{
    return MakeGameBitmap(64, 64, [seed](unsigned r, unsigned x) {
        return uint16_t((r / 8 * 31 + x / 8 * 7 + seed) * 0x0843);
    });
}

void throughCore(const std::string& folder)
{
    VeskManager m(nullptr);
    m.OpenCoreVesk("bitmaps.vsk", "BITMAPS.VSK");
    m.SetExtractToPath(wxString::FromUTF8(folder.c_str()));
    m.ExtractAllOfType(FILETYPE_BMP);
}

// The progress dialog shows as it does for a user, once the run has gone on for a while.
void throughWindow(const std::string& folder)
{
    g_frame->manager->SetExtractToPath(wxString::FromUTF8(folder.c_str()));
    wxCommandEvent event(wxEVT_MENU, ID_EXTRACT_BITMAPS);
    event.SetEventObject(g_frame);
    g_frame->ProcessWindowEvent(event);
}

} // namespace

int main(int, char** argv)
{
    bool written = WriteOneDirectoryArchive("bitmaps.vsk", kBitmaps, [](int i, VskEntryPlan& e) {
        e.name = NumberedName("PIC%05d.BMP", i);
        e.content = gameBitmap(unsigned(i));
        e.storedCode = i % 2 ? STORED_CODE_ZLIB : STORED_CODE_NONE;
    });
    if (!written)
        return 2;
    if (!StartWindowWith(argv[0], "bitmaps.vsk", "BITMAPS.VSK"))
        return 2;

    // Alternate the two, best of three each, so that the disk cache treats them alike.
    ProgressRun::watcher = [](wxGenericProgressDialog&, int) { ++dialogRefreshes; };
    double core = 1e9, window = 1e9;
    int rounds = BenchRounds(3);
    for (int round = 0; round < rounds; ++round) {
        core = std::min(core, TimedIntoFolder("out-core", throughCore));
        window = std::min(window, TimedIntoFolder("out-window", throughWindow));
    }
    // The dialog showed as it does for a user: counted, not timed, so its timing is the program's own.
    std::printf("progress dialog refreshes in the window's runs: %d\n", dialogRefreshes);
    char what[96];
    std::snprintf(what, sizeof what, "extract all of %d bitmaps, core alone", kBitmaps);
    Report(what, core, "s", 1e9);
    std::snprintf(what, sizeof what, "extract all of %d bitmaps, through the window", kBitmaps);
    Report(what, window, "s", 1e9);
    bool ok = Report("extract all bitmaps, window time / core time", window / core, "x", 1.3);
    StopWindow();
    unlink("bitmaps.vsk");
    return ok ? 0 : 1;
}
