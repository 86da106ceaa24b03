// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the seed corpus of the picture import fuzzer into the folder named on the command
// line: game bitmaps and the BMP and PNG files extraction makes of them, whole and cut short.
#include <cstdio>
#include <vector>

#include "codec/bitmap.h"
#include "seed_files.h"
#include "tests/support/vskwriter.h"

using Bytes = std::vector<unsigned char>;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_pictureimport_seeds DIR\n");
        return 2;
    }
    std::vector<Bytes> seeds;
    const unsigned sizes[][2] = {{1, 1}, {3, 2}, {4, 4}, {9, 5}};
    for (const auto& s : sizes) {
        Bytes game = MakeGameBitmap(uint16_t(s[0]), uint16_t(s[1]),
                                    [](unsigned r, unsigned x) { return uint16_t(r * 0x0841 + x * 0x1863); });
        seeds.push_back(game);
        for (PictureFormat format : {PictureFormat::Bmp, PictureFormat::Png}) {
            Bytes file;
            PictureOptions o;
            o.format = format;
            ConvertGameBitmap(s[0], s[1], game.data() + 8,
                              [&](const unsigned char* d, size_t n) {
                                  file.insert(file.end(), d, d + n);
                                  return true;
                              },
                              o);
            seeds.push_back(file);
            file.resize(file.size() * 2 / 3);
            seeds.push_back(file);
        }
    }
    return WriteSeedFiles(argv[1], "seed-", "", seeds) ? 0 : 1;
}
