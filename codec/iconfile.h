// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_CODEC_ICONFILE_H
#define VEZ_CODEC_ICONFILE_H

#include <cstddef>
#include <string>
#include <vector>

// One picture of an icon or cursor file.
struct IconImage {
    unsigned width = 0;
    unsigned height = 0;
    unsigned bitCount = 0;  // bits per pixel of a bitmap image; 32 for a PNG image
    unsigned hotX = 0;      // the hot spot, for cursors
    unsigned hotY = 0;
    bool isPng = false;
    std::vector<unsigned char> png;   // the PNG file of a PNG image, as stored
    std::vector<unsigned char> rgba;  // a bitmap image's pixels, 4 bytes each, top row first
    std::string error;                // why this image cannot be shown; empty when it can
};

struct IconFile {
    bool cursor = false;
    std::vector<IconImage> images;  // in the order of the file's directory
};

// Upper bound on either side of one image; the formats store at most 256, and a larger
// claim only asks for memory a damaged file does not hold.
const unsigned kIconMaxSide = 4096;

// Reads an icon (.ICO) or cursor (.CUR) file. False, with `reason`, when the file's header
// or directory is damaged; an image that is damaged on its own keeps its `error` and the
// others are still read.
bool ReadIconFile(const unsigned char* data, size_t size, IconFile& out, std::string& reason);

#endif
