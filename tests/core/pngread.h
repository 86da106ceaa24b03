// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_TESTS_PNGREAD_H
#define VEZ_TESTS_PNGREAD_H

// PNG and BMP files read back into plain RGB pixels, top row first, so that a test can
// compare what the two formats hold.

#include <cstdint>
#include <string>
#include <vector>

#include <spng.h>

struct RgbPicture {
    unsigned width = 0, height = 0;
    uint8_t bitDepth = 0, colourType = 0;
    std::vector<unsigned char> rgb;   // 3 bytes a pixel, red first
};

// Decodes a PNG with libspng; false when it cannot.
inline bool ReadPng(const std::vector<unsigned char>& file, RgbPicture& out)
{
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx)
        return false;
    bool ok = false;
    spng_ihdr ihdr{};
    size_t size = 0;
    if (spng_set_png_buffer(ctx, file.data(), file.size()) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
        spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size) == 0) {
        out.width = ihdr.width;
        out.height = ihdr.height;
        out.bitDepth = ihdr.bit_depth;
        out.colourType = ihdr.color_type;
        out.rgb.resize(size);
        ok = spng_decode_image(ctx, out.rgb.data(), size, SPNG_FMT_RGB8, 0) == 0;
    }
    spng_ctx_free(ctx);
    return ok;
}

// The pixels of a 24-bit bottom-up BMP as this program writes them; false when the
// header is not one.
inline bool ReadBmp(const std::vector<unsigned char>& file, RgbPicture& out)
{
    auto u32 = [&](size_t at) {
        return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
               uint32_t(file[at + 3]) << 24;
    };
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || file[28] != 24)
        return false;
    out.width = u32(18);
    out.height = u32(22);
    size_t stride = (3 * size_t(out.width) + 3) & ~size_t(3);
    if (file.size() < 54 + stride * out.height)
        return false;
    out.rgb.clear();
    for (unsigned r = 0; r < out.height; ++r) {
        const unsigned char* row = file.data() + 54 + stride * (out.height - 1 - r);
        for (unsigned x = 0; x < out.width; ++x) {
            out.rgb.push_back(row[3 * x + 2]);
            out.rgb.push_back(row[3 * x + 1]);
            out.rgb.push_back(row[3 * x]);
        }
    }
    return true;
}

#endif
