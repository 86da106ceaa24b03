// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the seed corpus of the sound fuzzer into the folder named on the command line:
// WAVE files of each codec and shape the decoder reads, whole and cut short.
#include <cstdio>
#include <string>
#include <vector>

#include "codec/sound.h"
#include "seed_files.h"
#include "tests/support/soundfiles.h"

using namespace soundfiles;

// Exactly one argument, the output folder, is accepted; anything else prints the usage line and
// exits with status 2.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_sound_seeds DIR\n");
        return 2;
    }
    std::vector<Octets> seeds;
    seeds.push_back(Pcm16(1, 8000, Sine(1, 8000, 0.01, 440, 9000)));
    seeds.push_back(Pcm16(2, 44100, Sine(2, 44100, 0.005, 1000, 30000)));
    WaveFile eight;
    eight.bits = 8;
    eight.channels = 2;
    // Six bytes of 8-bit samples over two channels make three frames of two samples each.
    eight.data = {0x80, 0x00, 0xFF, 0x7F, 0x10, 0xF0};
    seeds.push_back(Wave(eight));
    WaveFile ima;
    ima.format = kWaveImaAdpcm;
    ima.bits = 4;
    ima.channels = 2;
    ima.blockAlign = 16;
    Put16(ima.fmtExtra, 2);
    Put16(ima.fmtExtra, 9);
    // Twenty bytes against a block alignment of 16: one whole block followed by four trailing
    // bytes.
    ima.data = {0, 0, 0, 0, 0xE8, 0x03, 10, 0, 0x04, 0x9A, 0x77, 0x12, 0x34, 0x56, 0x78, 0x80, 0, 0, 5, 0};
    seeds.push_back(Wave(ima));
    WaveFile ms;
    ms.format = kWaveMsAdpcm;
    ms.bits = 4;
    ms.blockAlign = 12;
    Put16(ms.fmtExtra, 32);
    Put16(ms.fmtExtra, 12);
    Put16(ms.fmtExtra, 7);
    // The cast keeps the low 16 bits of each value, so -256 is stored as 0xFF00 and -208 as
    // 0xFF30.
    for (int c : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232})
        Put16(ms.fmtExtra, uint16_t(c));
    // Fifteen bytes against a block alignment of 12: one whole block and three trailing bytes.
    ms.data = {1, 16, 0, 100, 0, 50, 0, 0x4F, 0x12, 0x9C, 0x77, 0x08, 6, 20, 0};
    seeds.push_back(Wave(ms));
    WaveFile claims;
    claims.data = {1, 0, 2, 0, 3};
    // The size field claims 1000000 bytes while only the five above follow it.
    claims.dataSizeField = 1000000;
    seeds.push_back(Wave(claims));
    Octets cut = Pcm16(1, 8000, {1, 2, 3});
    // The finished file is cut to its first 30 bytes, giving an input that ends short.
    cut.resize(30);
    seeds.push_back(cut);

    // Files are named seed-0, seed-1 and so on with no suffix; the exit status is 1 as soon as one
    // of them cannot be opened.
    return WriteSeedFiles(argv[1], "seed-", "", seeds) ? 0 : 1;
}
