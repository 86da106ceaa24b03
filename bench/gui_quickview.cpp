// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view of a 64 MiB zlib entry against decoding the entry alone: what the
// window adds on top of the core's decoding should stay small.
#include <cstdio>

#include "app/quickview/quickviewframe.h"
#include "archive/batch.h"
#include "gui_bench_app.h"

namespace {

const size_t kEntryBytes = 64u << 20;

} // namespace

int main(int, char** argv)
{
    {
        VskWriter w;
        VskDirectoryPlan dir;
        VskEntryPlan e;
        e.name = "WORLD.DAT";
        e.storedCode = STORED_CODE_ZLIB;
        e.content.resize(kEntryBytes);
        uint32_t x = 12345;
        for (size_t i = 0; i < kEntryBytes; ++i) {
            x = x * 1103515245u + 12345u;
            // Runs and noise, as game data compresses: about 3 to 1.
            e.content[i] = static_cast<unsigned char>((i & 64) ? (x >> 24) & 0x0F : i >> 12);
        }
        dir.entries.push_back(std::move(e));
        w.addDirectory(dir);
        if (!w.writeFile("big.vsk"))
            return 2;
    }
    if (!StartWindowWith(argv[0], "big.vsk", "BIG.VSK"))
        return 2;

    double decode = 1e9, shown = 1e9;
    for (int round = 0; round < 3; ++round) {
        std::vector<unsigned char> out;
        bool truncated = false;
        std::string reason;
        double t0 = NowSeconds();
        DecodeRowToMemory(*g_frame->manager, 0, true, true, kQuickViewDecodeLimit, out, truncated, reason);
        decode = std::min(decode, NowSeconds() - t0);
        out = std::vector<unsigned char>();

        t0 = NowSeconds();
        g_frame->OpenQuickView(0);
        PaintNow();
        for (wxWindow* w : g_frame->quickView->GetChildren())
            w->Update();
        shown = std::min(shown, NowSeconds() - t0);
        g_frame->quickView->Destroy();
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
    Report("decode a 64 MiB zlib entry in memory", decode, "s", 1e9);
    Report("quick view of the same entry, shown", shown, "s", 1e9);
    bool ok = Report("quick view time / decode time", shown / decode, "x", 1.5);
    StopWindow();
    std::remove("big.vsk");
    return ok ? 0 : 1;
}
