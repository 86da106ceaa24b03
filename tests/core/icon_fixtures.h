// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_TESTS_ICON_FIXTURES_H
#define VEZ_TESTS_ICON_FIXTURES_H

// Icon and cursor files built in memory for the tests.

#include <cstdint>
#include <functional>
#include <vector>

#include "format/vskformat.h"

// A bitmap image as icon files store it. `pixel(x, y)` (top row first) is a palette index
// for 1, 4 and 8 bits, else 0xAARRGGBB; `masked(x, y)` sets the transparency mask bit.
inline std::vector<unsigned char> MakeIconDib(unsigned w, unsigned h, unsigned bits,
                                              const std::function<uint32_t(unsigned, unsigned)>& pixel,
                                              const std::function<bool(unsigned, unsigned)>& masked,
                                              const std::vector<uint32_t>& palette = {})
{
    // Rows are padded to 4 bytes: 3 pixels at 1 bit give (3 + 31) / 32 * 4 = 4 bytes, and 2 pixels
    // at 24 bits give (48 + 31) / 32 * 4 = 8 bytes; the mask always has 1 bit per pixel.
    size_t stride = ((size_t(w) * bits + 31) / 32) * 4, maskStride = ((size_t(w) + 31) / 32) * 4;
    // A 40-byte header, then 4 bytes per palette colour, then all pixel rows, then all mask rows.
    std::vector<unsigned char> out(40 + palette.size() * 4 + (stride + maskStride) * h, 0);
    StoreU32(&out[0], 40);
    StoreU32(&out[4], w);
    // Stored as twice the height, because icon bitmap headers count the image and its mask
    // together.
    StoreU32(&out[8], 2 * h);
    StoreU16(&out[12], 1);
    StoreU16(&out[14], uint16_t(bits));
    StoreU32(&out[32], uint32_t(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i)
        StoreU32(&out[40 + 4 * i], palette[i]);
    unsigned char* rows = &out[40 + palette.size() * 4];
    unsigned char* mask = rows + stride * h;
    for (unsigned y = 0; y < h; ++y) {
        unsigned char* row = rows + stride * (h - 1 - y);  // bottom row first
        unsigned char* mrow = mask + maskStride * (h - 1 - y);
        for (unsigned x = 0; x < w; ++x) {
            uint32_t v = pixel(x, y);
            if (bits <= 8) {
                unsigned bit = x * bits;
                // Packs pixels from the high bits down: at 4 bits, x = 0 shifts by 4 into the high
                // nibble and x = 1 by 0 into the low one; values are assumed to fit in bits.
                row[bit / 8] |= static_cast<unsigned char>(v << (8 - bits - bit % 8));
            } else {
                // Low byte first, so 24 bits drop the top byte and 32 bits keep it as alpha.
                for (unsigned k = 0; k < bits / 8; ++k)
                    row[x * (bits / 8) + k] = static_cast<unsigned char>(v >> (8 * k));
            }
            if (masked(x, y))
                mrow[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
    }
    return out;
}

struct IconPart {
    std::vector<unsigned char> bytes;
    uint16_t hotX = 0, hotY = 0;
};

// The whole file: header, directory, then the images in order.
inline std::vector<unsigned char> MakeIconFile(bool cursor, const std::vector<IconPart>& parts)
{
    // A 6-byte header and one 16-byte directory entry per image; the image bytes are appended
    // after them.
    std::vector<unsigned char> out(6 + 16 * parts.size(), 0);
    StoreU16(&out[2], cursor ? 2 : 1);
    StoreU16(&out[4], uint16_t(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
        unsigned char* e = &out[6 + 16 * i];
        const std::vector<unsigned char>& b = parts[i].bytes;
        // Width and height come from the bitmap header, with the height halved; parts shorter than
        // 12 bytes leave both at 0.
        if (b.size() >= 12) {
            e[0] = static_cast<unsigned char>(LoadU32(&b[4]));
            e[1] = static_cast<unsigned char>(LoadU32(&b[8]) / 2);
        }
        // For icons these fields get 1 and 32 whatever the image holds; for cursors they hold the
        // hot spot.
        StoreU16(e + 4, cursor ? parts[i].hotX : 1);
        StoreU16(e + 6, cursor ? parts[i].hotY : 32);
        StoreU32(e + 8, uint32_t(b.size()));
        // The offset is the current size, since each part is appended right after the bytes before
        // it.
        StoreU32(e + 12, uint32_t(out.size()));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

#endif
