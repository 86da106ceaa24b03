// SPDX-License-Identifier: GPL-2.0-or-later
// Opening an archive whose one directory lists many entries: time and added peak memory.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "archive/veskmanager.h"
#include "bench_util.h"

int main()
{
    bool ok = true;
    for (int count : {10000, 100000, 1000000}) {
        std::string path = "open-" + std::to_string(count) + ".vsk";
        if (!WriteListingArchive(path, count))
            return 2;

        // The peak is reset and the current size read first, so the difference taken after opening
        // counts only what opening adds, not what writing the archive used.
        ResetPeakRss();
        long before = RssBytes();
        VeskManager m(nullptr);
        double t0 = 0, t1 = 0;
        int result = -1;
        Quietly([&] {
            t0 = NowSeconds();
            result = m.OpenCoreVesk(path.c_str(), "OPEN.VSK");
            t1 = NowSeconds();
        });
        long added = PeakRssBytes() - before;
        // Opening counts as failed unless it returns 0 and lists exactly the entries written.
        if (result != 0 || m.fileCount != count) {
            std::fprintf(stderr, "open failed: %d\n", result);
            return 1;
        }
        char what[96];
        std::snprintf(what, sizeof what, "OpenCoreVesk, %d entries", count);
        // Only the 1,000,000-entry run can fail the benchmark; the 10,000 and 100,000 runs are
        // printed for comparison, their results ignored.
        if (count == 1000000) {
            ok &= Report(what, t1 - t0, "s", 1.5);
            std::snprintf(what, sizeof what, "OpenCoreVesk, %d entries, added peak memory", count);
            ok &= Report(what, added / 1e6, "MB", 250);
        } else {
            Report(what, t1 - t0, "s", 1.5);
        }
        unlink(path.c_str());
    }
    return ok ? 0 : 1;
}
