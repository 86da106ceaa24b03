// SPDX-License-Identifier: GPL-2.0-or-later
// `vesk extract --format png` of 20,000 game bitmaps (16 to 128 pixels a side, stored and
// zlib, flat areas, gradients and noise as game art has them) against the same run
// writing BMP files, both into empty folders; the PNG files are checked against the BMPs.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "tests/core/pngread.h"
#include "tests/support/vskwriter.h"
#include "bench_util.h"

namespace {

const int kPictures = 20000;
const int kRounds = 3;

std::vector<unsigned char> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A picture of flat boxes over a gradient, with a share of noisy pixels.
std::vector<unsigned char> GamePicture(std::mt19937& rng)
{
    uint16_t width = uint16_t(16 + rng() % 113), height = uint16_t(16 + rng() % 113);
    unsigned noise = rng() % 40;   // percent
    struct Box {
        unsigned x0, y0, x1, y1;
        uint16_t colour;
    };
    std::vector<Box> boxes(2 + rng() % 6);
    for (Box& b : boxes) {
        b.x0 = rng() % width;
        b.y0 = rng() % height;
        b.x1 = b.x0 + 1 + rng() % width;
        b.y1 = b.y0 + 1 + rng() % height;
        b.colour = uint16_t(rng());
    }
    uint32_t seed = rng();
    return MakeGameBitmap(width, height, [&](unsigned r, unsigned x) {
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 16) % 100 < noise)
            return uint16_t(seed >> 8);
        for (const Box& b : boxes)
            if (x >= b.x0 && x < b.x1 && r >= b.y0 && r < b.y1)
                return b.colour;
        return uint16_t((r * 31 / height) << 11 | (x * 63 / width) << 5 | 8);
    });
}

} // namespace

int main()
{
    std::string vesk = FindVesk();
    if (vesk.empty())
        return 1;
    {
        std::mt19937 rng(20270105);
        VskDirectoryPlan dir;
        dir.entries.resize(kPictures);
        for (int i = 0; i < kPictures; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "PIC%05d.BMP", i);
            dir.entries[i].name = name;
            dir.entries[i].content = GamePicture(rng);
            dir.entries[i].storedCode = i % 2 ? STORED_CODE_ZLIB : STORED_CODE_NONE;
        }
        VskWriter w;
        w.addDirectory(dir);
        if (!w.writeFile("pictures.vsk")) {
            std::fprintf(stderr, "cannot write the archive\n");
            return 1;
        }
    }
    malloc_trim(0);
    std::printf("%d pictures, .vsk %.1f MiB\n", kPictures, std::filesystem::file_size("pictures.vsk") / 1048576.0);

    struct Run {
        const char* name;
        std::vector<std::string> args;
        const char* outDir;
        double best = 1e9, cpu = 1e9;
    } runs[] = {
        {"vesk extract (BMP)", {vesk, "extract", "-q", "-o", "out-bmp", "pictures.vsk"}, "out-bmp"},
        {"vesk extract --format png", {vesk, "extract", "-q", "--format", "png", "-o", "out-png", "pictures.vsk"},
         "out-png"},
    };
    // The order turns with the round, so that neither always follows the other's writes.
    for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            Run& r = runs[(k + round) % 2];
            std::filesystem::remove_all(r.outDir);
            std::filesystem::create_directory(r.outDir);
            double cpu = 0;
            double t = TimeRun(r.args, "/dev/null", &cpu);
            if (t < 0)
                return 1;
            r.best = std::min(r.best, t);
            r.cpu = std::min(r.cpu, cpu);
        }
    }
    uint64_t bmpBytes = 0, pngBytes = 0;
    for (const auto& f : std::filesystem::directory_iterator("out-bmp"))
        bmpBytes += f.file_size();
    for (const auto& f : std::filesystem::directory_iterator("out-png"))
        pngBytes += f.file_size();
    // The PNG files hold the BMPs' pixels.
    for (int i = 0; i < kPictures; i += 499) {
        char name[32];
        std::snprintf(name, sizeof name, "PIC%05d", i);
        RgbPicture bmp, png;
        if (!ReadBmp(ReadFileBytes(std::string("out-bmp/") + name + ".BMP"), bmp) ||
            !ReadPng(ReadFileBytes(std::string("out-png/") + name + ".png"), png) || bmp.rgb != png.rgb) {
            std::fprintf(stderr, "%s: the PNG does not hold the BMP's pixels\n", name);
            return 1;
        }
    }
    for (const Run& r : runs)
        std::printf("%-28s %.3f s (cpu %.3f s), best of %d\n", r.name, r.best, r.cpu, kRounds);
    std::printf("output: BMP %.1f MiB, PNG %.1f MiB\n", bmpBytes / 1048576.0, pngBytes / 1048576.0);
    std::printf("%-60s %10.3f x\n", "vesk extract --format png: cpu / BMP cpu", runs[1].cpu / runs[0].cpu);
    bool ok = Report("vesk extract --format png, 20000 pictures: time / BMP time", runs[1].best / runs[0].best, "x",
                     1.3);
    std::filesystem::remove_all("out-bmp");
    std::filesystem::remove_all("out-png");
    std::remove("pictures.vsk");
    std::remove("stderr.txt");
    return ok ? 0 : 1;
}
