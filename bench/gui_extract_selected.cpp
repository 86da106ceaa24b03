// SPDX-License-Identifier: GPL-2.0-or-later
// File > Extract selected files of a whole archive in the real window, its progress dialog
// showing as a user sees it, against vesk extract of the same archive: the window is to
// extract at the engine's speed.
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

const int kFiles = 20000;
const size_t kFileSize = 24 * 1024;   // about 490 MiB in all

void throughWindow(const std::string& folder)
{
    g_frame->manager->SetExtractToPath(wxString::FromUTF8(folder.c_str()));
    for (int id : {int(ID_SELECT_ALL), int(ID_EXTRACT)}) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(g_frame);
        g_frame->ProcessWindowEvent(event);
    }
}

} // namespace

int main(int, char** argv)
{
    bool written = WriteOneDirectoryArchive("files.vsk", kFiles, [](int i, VskEntryPlan& e) {
        e.name = NumberedName("F%05d.DAT", i);
        e.content = HalfTextBytes(kFileSize, unsigned(i));
        e.storedCode = i % 2 ? STORED_CODE_ZLIB : STORED_CODE_NONE;
    });
    if (!written)
        return 2;
    std::string vesk = FindVesk();
    if (vesk.empty())
        return 2;
    if (!StartWindowWith(argv[0], "files.vsk", "FILES.VSK"))
        return 2;

    ProgressRun::watcher = [](wxGenericProgressDialog&, int) { ++dialogRefreshes; };
    double window = 1e9, cli = 1e9;
    int rounds = BenchRounds(3);
    for (int round = 0; round < rounds; ++round) {
        cli = std::min(cli, TimedIntoFolder("out-vesk", [&](const std::string& f) { VeskExtractInto(vesk, "files.vsk", f); }));
        window = std::min(window, TimedIntoFolder("out-window", throughWindow));
    }
    // The dialog showed as it does for a user: counted, not timed, so its timing is the program's own.
    std::printf("progress dialog refreshes in the window's runs: %d\n", dialogRefreshes);
    char what[96];
    std::snprintf(what, sizeof what, "extract selected, all %d files, through the window", kFiles);
    Report(what, window, "s", 1e9);
    std::snprintf(what, sizeof what, "vesk extract of the same %d files", kFiles);
    Report(what, cli, "s", 1e9);
    bool ok = Report("extract selected in the window / vesk extract", window / cli, "x", 1.3);
    StopWindow();
    unlink("files.vsk");
    return ok ? 0 : 1;
}
