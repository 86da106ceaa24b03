// SPDX-License-Identifier: GPL-2.0-or-later
// Dragging 1,000 small files out of the window, from the drop (the target asking for the
// files) to the last file written, against vesk extract of the same rows.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/dragout/dragout.h"
#include "app/progress/progressrun.h"
#include "bench_util.h"
#include "gui_bench_app.h"
#include "tests/support/vskwriter.h"

namespace {

const int kFiles = 1000;

std::vector<unsigned char> content(unsigned seed)
{
    // 1 to 8 KiB, half text-like so that zlib has something to do.
    std::vector<unsigned char> bytes(1024 + (seed * 2654435761u) % (7 * 1024));
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < bytes.size(); ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = i < bytes.size() / 2 ? uint8_t('a' + (x >> 16) % 8) : uint8_t(x >> 16);
    }
    return bytes;
}

// The drop: the target asks for the files, which are written before it gets their list.
void throughDrag(const std::string& folder)
{
    setenv("TMPDIR", folder.c_str(), 1);
    std::unique_ptr<DragOutFiles> files(g_frame->DragDataForSelected());
    if (!files || files->GetDataSize() == 0 || files->Paths().size() != size_t(kFiles))
        std::fprintf(stderr, "the drag wrote %zu files\n", files ? files->Paths().size() : size_t(0));
    DragScratch::RemoveAll();
}

void throughVesk(const std::string& vesk, const std::string& folder)
{
    pid_t pid = fork();
    if (pid == 0) {
        execl(vesk.c_str(), vesk.c_str(), "extract", "-q", "-o", folder.c_str(), "drag.vsk", (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace

int main(int, char** argv)
{
    {
        VskWriter w;
        VskDirectoryPlan dir;
        dir.entries.resize(kFiles);
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "D%04d.TXT", i);
            dir.entries[size_t(i)].name = name;
            dir.entries[size_t(i)].content = content(unsigned(i));
            dir.entries[size_t(i)].storedCode = i % 3 == 0 ? STORED_CODE_NONE : i % 3 == 1 ? STORED_CODE_ZLIB : STORED_CODE_LZO;
        }
        w.addDirectory(dir);
        if (!w.writeFile("drag.vsk"))
            return 2;
    }
    const char* build = std::getenv("VEZ_BUILD");
    std::string vesk = std::string(build ? build : "build") + "/cli/vesk";
    if (access(vesk.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "no vesk at %s\n", vesk.c_str());
        return 2;
    }
    if (!StartWindowWith(argv[0], "drag.vsk", "DRAG.VSK"))
        return 2;
    ProgressRun::showAfter = std::chrono::hours(1);
    g_frame->listCtrl->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);

    double drag = 1e9, cli = 1e9;
    int rounds = std::getenv("VEZ_BENCH_ROUNDS") ? std::atoi(std::getenv("VEZ_BENCH_ROUNDS")) : 5;
    for (int round = 0; round < rounds; ++round) {
        cli = std::min(cli, TimedIntoFolder("out-vesk", [&](const std::string& f) { throughVesk(vesk, f); }));
        drag = std::min(drag, TimedIntoFolder("out-drag", throughDrag));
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
