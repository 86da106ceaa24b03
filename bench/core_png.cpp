// SPDX-License-Identifier: GPL-2.0-or-later
// `vesk extract --format png` of 20,000 game bitmaps (16 to 128 pixels a side, stored and
// zlib, flat areas, gradients and noise as game art has them) against the same run
// writing BMP files, both into empty folders; the PNG files are checked against the BMPs.
// Before that, the same pictures are encoded in memory under each filter and level the PNG
// writer offers, against the encoder of zlib's fastest level (libspng) that wrote PNG files
// before: the writer's defaults are the quickest setting whose files are no larger.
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
#include <spng.h>
#include <zlib.h>
#include <unistd.h>

#include "codec/bitmap.h"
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

// A PNG of a game bitmap as libspng writes it at zlib's fastest level with run-length
// matching over rows filtered by their left neighbour: the files this program wrote
// before its own writer, which the writer's files must not outgrow.
size_t SpngSize(unsigned width, unsigned height, const unsigned char* pixels)
{
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_ihdr ihdr = {};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_ihdr(ctx, &ihdr);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB);
    RgbImage rgb;
    GameBitmapToRgb(width, height, pixels, false, rgb);
    size_t size = 0;
    if (spng_encode_image(ctx, rgb.View().data, RgbSize(width, height), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
        int error = 0;
        void* png = spng_get_png_buffer(ctx, &size, &error);
        std::free(png);
    }
    spng_ctx_free(ctx);
    return size;
}

struct Encoded {
    double seconds = 1e9;
    uint64_t bytes = 0;
};

// The pictures encoded in memory `rounds` times; the best time.
template <typename Encode>
Encoded EncodeAll(const std::vector<std::vector<unsigned char>>& pictures, int rounds, Encode encode)
{
    Encoded e;
    for (int round = 0; round < rounds; ++round) {
        uint64_t bytes = 0;
        double t0 = NowSeconds();
        for (const std::vector<unsigned char>& p : pictures)
            bytes += encode(LoadU16(&p[6]), LoadU16(&p[4]), p.data() + 8);
        e.seconds = std::min(e.seconds, NowSeconds() - t0);
        e.bytes = bytes;
    }
    return e;
}

// Every filter at the levels worth trying, against libspng's files; the defaults' line is
// marked. False when the defaults' files are larger than libspng's.
bool CompareSettings(const std::vector<std::vector<unsigned char>>& pictures)
{
    const int rounds = BenchRounds(3);
    Encoded spng = EncodeAll(pictures, 1, SpngSize);
    std::printf("in memory, %zu pictures: libspng (zlib level 1, RLE, Sub) %.1f ms %.1f MiB (with its own RGB copy)\n",
                pictures.size(), spng.seconds * 1e3, spng.bytes / 1048576.0);
    Encoded bmp = EncodeAll(pictures, rounds, [](unsigned w, unsigned h, const unsigned char* px) {
        uint64_t n = 0;
        ConvertGameBitmap(w, h, px, [&](const unsigned char*, size_t length) { n += length; return true; });
        return n;
    });
    std::printf("  %-22s %8.1f ms %8.1f MiB\n", "BMP", bmp.seconds * 1e3, bmp.bytes / 1048576.0);
    const struct {
        PngFilter filter;
        const char* name;
    } filters[] = {{PngFilter::None, "None"}, {PngFilter::Sub, "Sub"}, {PngFilter::Up, "Up"},
                   {PngFilter::Paeth, "Paeth"}, {PngFilter::PerRow, "per row"}};
    const PngSettings defaults;
    bool defaultsFit = true;
    // Time per byte saved: what each MiB that the PNG files save against the BMPs costs
    // in encoding time, the measure the defaults are chosen by.
    std::printf("  %-22s %11s %11s %14s\n", "filter, level", "time", "size", "ms / MiB saved");
    for (const auto& f : filters) {
        for (int level : {1, 2, 3, 6}) {
            PngSettings settings;
            settings.filter = f.filter;
            settings.level = level;
            PngEncoder encoder(settings);
            PictureOptions png;
            png.format = PictureFormat::Png;
            bool chosen = f.filter == defaults.filter && level == defaults.level;
            Encoded e = EncodeAll(pictures, chosen ? rounds : 1, [&](unsigned w, unsigned h, const unsigned char* px) {
                uint64_t n = 0;
                ConvertGameBitmap(
                    w, h, px, [&](const unsigned char*, size_t length) { n += length; return true; }, png, &encoder);
                return n;
            });
            double saved = (double(bmp.bytes) - double(e.bytes)) / 1048576.0;
            std::printf("  %-8s level %-2d     %8.1f ms %8.1f MiB %9.2f ms  size %.3f of libspng's%s\n", f.name,
                        level, e.seconds * 1e3, e.bytes / 1048576.0, e.seconds * 1e3 / saved,
                        double(e.bytes) / spng.bytes, chosen ? "  <- used" : "");
            if (chosen)
                defaultsFit = Report("PNG size / libspng's PNG size", double(e.bytes) / spng.bytes, "x", 1.0);
        }
    }
    return defaultsFit;
}

} // namespace

int main()
{
    std::string vesk = FindVesk();
    if (vesk.empty())
        return 1;
    bool sizeOk = true;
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
        std::vector<std::vector<unsigned char>> pictures;
        for (const VskEntryPlan& e : dir.entries)
            pictures.push_back(e.content);
        if (!CompareSettings(pictures))
            sizeOk = false;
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
    return ok && sizeOk ? 0 : 1;
}
