// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view of a 64 MiB zlib entry against decoding the entry alone, and of a
// 2048 x 2048 game bitmap (LZO, as the game packs its art) from Enter to drawn against
// decoding it to pixels alone: what the window adds on top of the core's decoding should
// stay small. Each is timed until the picture is on the screen. The quick view made ready
// ahead (as after an archive opens) is what a user opens; best and median of the rounds.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/quickview/contentviews.h"
#include "app/quickview/quickviewframe.h"
#include "archive/batch.h"
#include "engine/batch.h"
#include "gui_bench_app.h"

namespace {

const size_t kEntryBytes = 64u << 20;
const uint16_t kPictureSide = 2048;
const int kRounds = 5;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the window's events until the quick view is drawn on the screen: a picture once
// its canvas has painted it (a new window is mapped and exposed first), anything else
// once it has been updated.
void DrawQuickView()
{
    QuickViewFrame* view = g_frame->quickView;
    const double until = NowSeconds() + 5;
    for (;;) {
        view->Update();
        for (wxWindow* w : view->GetChildren())
            w->Update();
        PicturePanel* panel = view->PictureView();
        if (!panel || panel->Drawn() || NowSeconds() > until)
            return;
        wxYield();
    }
}

// The entry shown in an open quick view, as when the list's focus moves onto it, until
// it is drawn.
double ShowInOpenViewSeconds(int from, int index)
{
    g_frame->OpenQuickView(from);
    DrawQuickView();
    double t0 = NowSeconds();
    g_frame->quickView->ShowRow(index);
    DrawQuickView();
    double shown = NowSeconds() - t0;
    g_frame->quickView->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxYield();
    // Idle, as the window is between a user's commands.
    wxTheApp->ProcessIdle();
    return shown;
}

// The entry shown in the quick view, from the command until every part of it is drawn.
double ShowSeconds(int index)
{
    double t0 = NowSeconds();
    g_frame->OpenQuickView(index);
    DrawQuickView();
    double shown = NowSeconds() - t0;
    g_frame->quickView->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxYield();
    // Idle, as the window is between a user's commands.
    wxTheApp->ProcessIdle();
    return shown;
}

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
        VskEntryPlan picture;
        picture.name = "WORLDMAP.BMP";
        picture.storedCode = STORED_CODE_LZO;
        // Flat areas with shading and some detail.
        picture.content = MakeGameBitmap(kPictureSide, kPictureSide, [](unsigned r, unsigned c) {
            return uint16_t(((r / 64) * 0x0841u) ^ ((c / 32) * 0x1Fu) ^ ((r * c) % 97 == 0 ? 0xFFFF : 0));
        });
        dir.entries.push_back(std::move(picture));
        VskEntryPlan note;
        note.name = "NOTE.TXT";
        note.content.assign(10, 'n');
        dir.entries.push_back(std::move(note));
        w.addDirectory(dir);
        if (!w.writeFile("big.vsk"))
            return 2;
    }
    if (!StartWindowWith(argv[0], "big.vsk", "BIG.VSK"))
        return 2;

    g_frame->SetSize(1024, 768);
    // What the window does once an archive opened from the menu is listed.
    g_frame->PrepareQuickView();
    std::vector<double> decode, shown, pixels, picture, pictureInOpenView;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<unsigned char> out;
        bool truncated = false;
        std::string reason;
        double t0 = NowSeconds();
        DecodeRowToMemory(*g_frame->manager, 0, true, true, kQuickViewDecodeLimit, out, truncated, reason);
        decode.push_back(NowSeconds() - t0);
        out = std::vector<unsigned char>();
        shown.push_back(ShowSeconds(0));

        ShownEntry entry;
        t0 = NowSeconds();
        DecodeForView(g_frame->manager->Table(), 1, kQuickViewDecodeLimit, false, entry);
        pixels.push_back(NowSeconds() - t0);
        if (entry.picture.Width() != kPictureSide) {
            std::fprintf(stderr, "the picture did not decode\n");
            return 1;
        }
        entry = ShownEntry();
        picture.push_back(ShowSeconds(1));
        pictureInOpenView.push_back(ShowInOpenViewSeconds(2, 1));
    }
    std::printf("64 MiB entry: decode %.3f s (median %.3f), quick view %.3f s (median %.3f)\n",
                *std::min_element(decode.begin(), decode.end()), Median(decode),
                *std::min_element(shown.begin(), shown.end()), Median(shown));
    std::printf("%u x %u picture: decode to pixels %.1f ms (median %.1f), quick view %.1f ms (median %.1f)\n",
                kPictureSide, kPictureSide, *std::min_element(pixels.begin(), pixels.end()) * 1e3,
                Median(pixels) * 1e3, *std::min_element(picture.begin(), picture.end()) * 1e3, Median(picture) * 1e3);
    std::printf("%u x %u picture in a quick view already open: %.1f ms (median %.1f), %.3f x decoding it\n",
                kPictureSide, kPictureSide, *std::min_element(pictureInOpenView.begin(), pictureInOpenView.end()) * 1e3,
                Median(pictureInOpenView) * 1e3,
                *std::min_element(pictureInOpenView.begin(), pictureInOpenView.end()) /
                    *std::min_element(pixels.begin(), pixels.end()));
    bool ok = Report("quick view time / decode time",
                     *std::min_element(shown.begin(), shown.end()) / *std::min_element(decode.begin(), decode.end()),
                     "x", 1.5);
    ok = Report("quick view of a 2048 x 2048 picture / decoding it alone",
                *std::min_element(picture.begin(), picture.end()) / *std::min_element(pixels.begin(), pixels.end()),
                "x", 1.2) &&
         ok;
    StopWindow();
    std::remove("big.vsk");
    return ok ? 0 : 1;
}
