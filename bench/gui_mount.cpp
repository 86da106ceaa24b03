// SPDX-License-Identifier: GPL-2.0-or-later
// `ls -lR` of a mounted 1,000,000-entry archive, and the mount's peak memory against the
// window's memory with the same archive open and listed.
#include <algorithm>
#include <cstdio>
#include <string>

#include <malloc.h>

#include "bench_util.h"
#include "gui_bench_app.h"
#include "mount_util.h"

int main(int, char** argv)
{
    std::string vesk = FindVesk();
    if (vesk.empty())
        return 2;
    // When FUSE cannot be used, the bench ends with 0, which counts as a pass.
    if (!FuseUsable("vesk mount, 1000000 entries"))
        return 0;
    const int count = 1000000;
    if (!WriteListingArchive("million.vsk", count))
        return 2;
    if (!StartWindow(argv[0]))
        return 2;
    // Freed blocks from writing the archive are returned first, so the window's memory reflects
    // the open table and list.
    malloc_trim(0);
    bool opened = false;
    Quietly([&] {
        opened = g_frame->manager->OpenCoreVesk("million.vsk", "MILLION.VSK") == 0;
        if (opened)
            g_frame->listCtrl->Update(g_frame->manager->fileTable, g_frame->manager->fileCount);
    });
    PaintNow();
    if (!opened)
        return 2;
    const long window = RssBytes();

    bool ok = true;
    double best = 1e9;
    long peakKiB = 0;
    for (int r = 0; r < BenchRounds(3); ++r) {
        pid_t pid = MountArchive(vesk, "million.vsk", "mnt");
        if (pid < 0)
            return 1;
        // A negative time marks a failed run, but the mount is unmounted before that check so it
        // does not linger.
        double t = TimeRun({"/bin/sh", "-c", "ls -lR mnt | wc -l > lines.txt"});
        // VmHWM is read before Unmount while the mount process still exists; the largest value
        // over the rounds is kept.
        peakKiB = std::max(peakKiB, ProcessStatusKiB(pid, "VmHWM"));
        Unmount(pid);
        if (t < 0)
            return 1;
        best = std::min(best, t);
    }
    std::printf("%-60s %10.1f MiB\n", "the window with the archive listed", window / 1048576.0);
    std::printf("%-60s %10.1f MiB\n", "the mount, peak", peakKiB / 1024.0);
    ok &= Report("ls -lR of the mount, 1000000 entries", best, "s", 2.0);
    // The peak is converted from KiB to bytes. For example, a 600 MiB peak against a 400 MiB
    // window gives 1.5, under the 2.0 limit.
    ok &= Report("mount peak memory / the window's", peakKiB * 1024.0 / window, "x", 2.0);
    std::remove("million.vsk");
    StopWindow();
    return ok ? 0 : 1;
}
