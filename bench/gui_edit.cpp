// SPDX-License-Identifier: GPL-2.0-or-later
// Changing archives in the window: 10,000 files added to a 1,000,000-row list until it is
// drawn with their marks; Save of one replaced entry in a 490 MiB, 20,000-entry archive
// next to `vesk add` of the same file; the list opened again after a save, with its sort,
// filter and selection, next to opening the archive.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/srchctrl.h>

#include "app/edit/pendingedits.h"
#include "bench_util.h"
#include "gui_bench_app.h"
#include "tests/support/vskwriter.h"

namespace {

namespace fs = std::filesystem;

bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

wxString abs(const std::string& path) { return wxString::FromUTF8(fs::absolute(path).string().c_str()); }

double timedOpen(const std::string& path)
{
    double t0 = NowSeconds();
    Quietly([&] { g_frame->OpenArchive(abs(path)); });
    PaintNow();
    return NowSeconds() - t0;
}

} // namespace

int main(int, char** argv)
{
    const std::string vesk = FindVesk();
    if (vesk.empty() || !StartWindow(argv[0]))
        return 2;
    const int rounds = BenchRounds(2);
    bool ok = true;

    // 1. 10,000 files added to a list of 1,000,000 rows, until drawn.
    {
        if (!WriteListingArchive("million.vsk", 1000000))
            return 2;
        fs::create_directory("adds");
        wxArrayString paths;
        for (int i = 0; i < 10000; ++i) {
            std::string p = "adds/" + NumberedName("NEW%05d.TXT", i);
            if (!writeBytes(p, HalfTextBytes(64 + size_t(i % 200), unsigned(i))))
                return 2;
            paths.push_back(abs(p));
        }
        double best = 1e9, firstEdit = 1e9;
        for (int r = 0; r < rounds; ++r) {
            g_frame->ForgetChanges();
            timedOpen("million.vsk");
            // The writer reads the archive at the first change of an opened archive: timed
            // on its own.
            double e0 = NowSeconds();
            if (!g_frame->StartEditing())
                return 1;
            firstEdit = std::min(firstEdit, NowSeconds() - e0);
            double t0 = NowSeconds();
            Quietly([&] { g_frame->AddFiles(paths); });
            PaintNow();
            best = std::min(best, NowSeconds() - t0);
            if (g_frame->listCtrl->GetItemCount() != 1010000) {
                std::fprintf(stderr, "the files were not added\n");
                return 1;
            }
        }
        g_frame->ForgetChanges();
        std::printf("%-60s %.3f s\n", "first change: the writer reads the 1000000-row archive", firstEdit);
        ok &= Report("add 10000 files to a 1000000-row list, until drawn", best, "s", 0.5);

        // 3. Opened again after a save, sorted by name descending, filtered and with
        // rows selected, against opening it.
        double open = 1e9, reopen = 1e9;
        for (int r = 0; r < rounds; ++r) {
            open = std::min(open, timedOpen("million.vsk"));
            Quietly([] {
                FileListCtrl* list = g_frame->listCtrl;
                list->SortByColumn(0, false);
                g_frame->ShowFilter(true);
                g_frame->filterField->SetValue("FILE00");
                g_frame->ApplyFilter();
                for (long pos = 0; pos < list->GetItemCount(); pos += 7)
                    list->SetRowSelected(pos, true);
            });
            PaintNow();
            double t0 = NowSeconds();
            Quietly([] { g_frame->ReopenKeepingView(abs("million.vsk")); });
            PaintNow();
            reopen = std::min(reopen, NowSeconds() - t0);
            g_frame->ShowFilter(false);
        }
        std::printf("%-60s %.3f s\n%-60s %.3f s\n", "open of the 1000000-row archive", open,
                    "opened again after a save, view kept", reopen);
        ok &= Report("reopen after save, 1000000 rows: time / open time", reopen / open, "x", 1.5);
        fs::remove_all("adds");
        fs::remove("million.vsk");
    }

    // 2. Save of one replaced entry in the 490 MiB archive against vesk add of the same.
    {
        if (!WriteOneDirectoryArchive("big.vsk", 20000, [&](int i, VskEntryPlan& e) {
                e.name = NumberedName(i % 3 ? "FILE%05d.DAT" : "FILE%05d.TXT", i);
                e.content = HalfTextBytes(4096 + size_t(i * 7919u % (48 * 1024)), unsigned(i));
                e.storedCode = i % 2 ? STORED_CODE_ZLIB : STORED_CODE_NONE;
            }))
            return 2;
        if (!writeBytes("FILE00101.DAT", HalfTextBytes(20000, 7)))
            return 2;
        double add = 1e9, save = 1e9;
        for (int r = 0; r < rounds; ++r) {
            fs::copy_file("big.vsk", "work.vsk", fs::copy_options::overwrite_existing);
            fs::remove("work.vsk.orig");
            sync();
            double t = TimeRun({vesk, "add", "-q", "work.vsk", "FILE00101.DAT"});
            if (t < 0)
                return 1;
            add = std::min(add, t);

            fs::copy_file("big.vsk", "work.vsk", fs::copy_options::overwrite_existing);
            fs::remove("work.vsk.orig");
            g_frame->ForgetChanges();
            timedOpen("work.vsk");
            if (!g_frame->StartEditing())
                return 1;
            int row = g_frame->edits->Find("FILE00101.DAT");
            if (row < 0 || !g_frame->ReplaceFromFile(row, abs("FILE00101.DAT")))
                return 1;
            sync();
            double t0 = NowSeconds();
            bool saved = false;
            Quietly([&] { saved = g_frame->SaveChanges(); });
            PaintNow();
            if (!saved)
                return 1;
            save = std::min(save, NowSeconds() - t0);
        }
        std::printf("%-60s %.3f s\n%-60s %.3f s\n", "vesk add of one file", add, "Save in the window, one replaced entry",
                    save);
        ok &= Report("window Save, one replaced entry: time / vesk add time", save / add, "x", 1.2);
        fs::remove("big.vsk");
        fs::remove("work.vsk");
        fs::remove("work.vsk.orig");
        fs::remove("FILE00101.DAT");
    }
    StopWindow();
    return ok ? 0 : 1;
}
