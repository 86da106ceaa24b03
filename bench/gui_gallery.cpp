// SPDX-License-Identifier: GPL-2.0-or-later
// The thumbnail gallery over 10,000 game bitmaps: its first screen, the longest the window's thread is busy while scrolling to the end, and its memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include <time.h>

#include "app/gallery/thumbgallery.h"
#include "gui_bench_app.h"

namespace {

const int kPictures = 10000;

// Pictures of a few shapes, as game art comes: some larger than a thumbnail, some
// small enough to be enlarged, one in 500 damaged.
bool WriteGalleryArchive(const std::string& path)
{
    static const int shapes[][2] = {{160, 120}, {64, 64}, {200, 150}, {96, 48}, {32, 40}};
    VskWriter w;
    VskDirectoryPlan dir;
    dir.entries.resize(kPictures);
    for (int i = 0; i < kPictures; ++i) {
        VskEntryPlan& e = dir.entries[size_t(i)];
        char name[32];
        std::snprintf(name, sizeof name, "PIC%05d.BMP", i);
        e.name = name;
        e.storedCode = STORED_CODE_ZLIB;
        const int* s = shapes[i % 5];
        unsigned seed = unsigned(i) * 2654435761u;
        e.content = MakeGameBitmap(uint16_t(s[0]), uint16_t(s[1]), [seed](unsigned r, unsigned x) {
            // Bands and blocks of colour: distinct pictures that compress as art does.
            return uint16_t((((r >> 3) + (seed >> 24)) * 0x0841u) ^ (((x >> 4) + (seed >> 16)) * 0x1Fu));
        });
        if (i % 500 == 499)
            e.content.resize(e.content.size() / 3);  // the header asks for more than the entry holds
    }
    w.addDirectory(dir);
    return w.writeFile(path);
}

double SecondsSince(double t0) { return NowSeconds() - t0; }

// CPU time of the calling thread: on a machine shared with other work, the part of a
// slice that was this thread's own work rather than waiting for a core.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int, char** argv)
{
    if (!WriteGalleryArchive("gallery.vsk"))
        return 2;
    if (!StartWindowWith(argv[0], "gallery.vsk", "GALLERY.VSK"))
        return 2;
    g_frame->SetSize(1024, 768);
    PaintNow();
    long rssBefore = RssBytes();

    // First screen: from the command until every cell on screen shows its picture.
    double t0 = NowSeconds();
    double cpu0 = ThreadCpuSeconds();
    g_frame->ShowThumbnails(true);
    ThumbnailGallery* gallery = g_frame->gallery;
    double shown = SecondsSince(t0);
    PaintNow();
    double painted = SecondsSince(t0);
    while (!gallery->VisibleReady() && SecondsSince(t0) < 10) {
        wxYield();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    gallery->Update();
    double firstScreen = SecondsSince(t0);
    double firstScreenCpu = ThreadCpuSeconds() - cpu0;

    // Scrolling a row at a time to the end, each screen's pictures taken in before the
    // next step, so that every picture passes through the cache; then flung back to the
    // top a screen at a time without waiting. Every slice of work on the window's thread
    // is timed on its own.
    double longest = 0, longestCpu = 0;
    auto slice = [&](auto work) {
        double t = NowSeconds(), c = ThreadCpuSeconds();
        work();
        longest = std::max(longest, SecondsSince(t));
        longestCpu = std::max(longestCpu, ThreadCpuSeconds() - c);
    };
    size_t rows = gallery->GetRowCount();
    double scrollStart = NowSeconds();
    for (size_t row = 0; row < rows; ++row) {
        slice([&] {
            gallery->ScrollToRow(row);
            gallery->Update();
        });
        double wait = NowSeconds();
        while (!gallery->VisibleReady() && SecondsSince(wait) < 5) {
            slice([] { wxYield(); });
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    double scrollDown = SecondsSince(scrollStart);
    size_t screen = std::max<size_t>(1, gallery->GetVisibleRowsEnd() - gallery->GetVisibleRowsBegin());
    for (size_t row = rows; row > 0;) {
        row = row > screen ? row - screen : 0;
        slice([&] {
            gallery->ScrollToRow(row);
            gallery->Update();
        });
        slice([] { wxYield(); });
    }
    size_t cacheBytes = gallery->Cache().Bytes();
    long grown = RssBytes() - rssBefore;

    std::printf("first screen: gallery up after %.1f ms, painted after %.1f ms; the window's thread worked %.1f ms of it\n",
                shown * 1000, painted * 1000, firstScreenCpu * 1000);
    std::printf("longest slice while scrolling: %.1f ms of the window's thread's own work\n", longestCpu * 1000);
    std::printf("%d pictures, %zu rows of %zu at 128 x 128, scrolled down in %.1f s\n", kPictures, rows,
                gallery->Columns(), scrollDown);
    bool ok = Report("gallery: first screen shown", firstScreen * 1000, "ms", 100);
    ok = Report("gallery: longest GUI-thread stall while scrolling", longest * 1000, "ms", 30) && ok;
    ok = Report("gallery: thumbnail cache after scrolling through all", double(cacheBytes) / (1 << 20), "MiB", 64) && ok;
    ok = Report("gallery: process growth after scrolling through all", double(grown) / (1 << 20), "MiB", 100) && ok;
    StopWindow();
    std::remove("gallery.vsk");
    return ok ? 0 : 1;
}
