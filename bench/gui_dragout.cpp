// SPDX-License-Identifier: GPL-2.0-or-later
// Dragging 1,000 small files out of the window, from the drop (the target asking for the
// files) to the last file written, against vesk extract of the same rows.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/dragout/dragout.h"
#include "bench_util.h"
#include "gui_bench_app.h"

namespace {

const int kFiles = 1000;

// The drop: the target asks for the files, which are written before it gets their list.
// The scratch folder's removal belongs to the program's exit, so it is not timed here.
void throughDrag(const std::string& folder)
{
    setenv("TMPDIR", folder.c_str(), 1);
    std::unique_ptr<DragOutFiles> files(g_frame->DragDataForSelected());
    if (!files || files->GetDataSize() == 0 || files->Paths().size() != size_t(kFiles))
        std::fprintf(stderr, "the drag wrote %zu files\n", files ? files->Paths().size() : size_t(0));
}

} // namespace

int main(int, char** argv)
{
    bool written = WriteOneDirectoryArchive("drag.vsk", kFiles, [](int i, VskEntryPlan& e) {
        // 1 to 8 KiB each.
        e.name = NumberedName("D%04d.TXT", i);
        e.content = HalfTextBytes(1024 + (unsigned(i) * 2654435761u) % (7 * 1024), unsigned(i));
        e.storedCode = i % 3 == 0 ? STORED_CODE_NONE : i % 3 == 1 ? STORED_CODE_ZLIB : STORED_CODE_LZO;
    });
    if (!written)
        return 2;
    std::string vesk = FindVesk();
    if (vesk.empty())
        return 2;
    if (!StartWindowWith(argv[0], "drag.vsk", "DRAG.VSK"))
        return 2;
    g_frame->listCtrl->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);

    double drag = 1e9, cli = 1e9;
    int rounds = BenchRounds(5);
    for (int round = 0; round < rounds; ++round) {
        cli = std::min(cli, TimedIntoFolder("out-vesk", [&](const std::string& f) { VeskExtractInto(vesk, "drag.vsk", f); }));
        drag = std::min(drag, TimedIntoFolder("out-drag", throughDrag));
        DragScratch::RemoveAll();
    }
    char what[96];
    std::snprintf(what, sizeof what, "drag out of %d small files, drop to last file written", kFiles);
    Report(what, drag, "s", 1e9);
    std::snprintf(what, sizeof what, "vesk extract of the same %d files", kFiles);
    Report(what, cli, "s", 1e9);
    bool ok = Report("drag out / vesk extract", drag / cli, "x", 1.2);
    StopWindow();
    unlink("drag.vsk");
    return ok ? 0 : 1;
}
