// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the seed corpus of the configuration fuzzer into the folder named on the command
// line: the default file and the shapes a hand-edited one takes.
#include <cstdio>
#include <string>
#include <vector>

#include "seed_files.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_config_seeds DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    std::string records;
    for (int i = 0; i < 25; ++i)
        records += "K" + std::to_string(10 + i) + " viewer " + std::to_string(i) + "\n";
    const std::vector<std::string> seeds = {
        "BMP xdg-open\nWAV xdg-open\nHTM xdg-open\nTXT xdg-open\n",
        "BMP \"c:\\Program Files\\Accessories\\Mspaint.exe\"\r\n"
        "WAV \"C:\\Program Files\\Windows Media Player\\wmplayer.exe\"\r\n"
        "HTM \"c:\\Program Files\\Internet Explorer\\iexplore.exe\"\r\n"
        "TXT \"c:\\windows\\notepad.exe\"\r\n",
        records,
        "\n\n   BMP   eog\n\n\t\nTXT gedit --new-window\n\n",
        "JPEG x\nbmp lower\nWAV first\nWAV second\nTXT\nnext line is the command\n",
        "LONGKEY " + std::string(300, 'c') + " tail\nTXT " + std::string(256, 'd') + "\n",
        "TXT no line end",
    };
    return WriteSeedFiles(dir, "seed", ".cfg", seeds) ? 0 : 1;
}
