// SPDX-License-Identifier: GPL-2.0-or-later
// Game bitmaps (16-bit RGB565 rows, top row first) to 24-bit BMP files, piece by piece.
#include "codec/bitmap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "format/vskformat.h"

namespace {

const uint32_t kBmpHeaderSize = 54;
const uint32_t kBmpInfoSize = 40;

} // namespace

uint64_t GameBitmapRowLength(unsigned width)
{
    return (2 * uint64_t(width) + 3) & ~uint64_t(3);
}

uint64_t BmpStride(unsigned width)
{
    return (3 * uint64_t(width) + 3) & ~uint64_t(3);
}

bool BmpSizeFits(unsigned width, unsigned height)
{
    return kBmpHeaderSize + uint64_t(height) * BmpStride(width) <= UINT32_MAX;
}

uint64_t BmpFileSize(unsigned width, unsigned height)
{
    return kBmpHeaderSize + uint64_t(height) * BmpStride(width);
}

uint32_t Rgb565To24(unsigned short pixel)
{
    uint32_t blue = uint32_t(pixel & 0x1F) << 3;
    uint32_t green = uint32_t((pixel >> 5) & 0x3F) << 2;
    uint32_t red = uint32_t(pixel >> 11) << 3;
    return red << 16 | green << 8 | blue;
}

BitmapResult ConvertGameBitmap(unsigned width, unsigned height, const unsigned char* pixels, const BmpSink& put)
{
    if (!BmpSizeFits(width, height))
        return BitmapResult::TooLarge;

    const uint64_t stride = BmpStride(width);
    const uint64_t rowLength = GameBitmapRowLength(width);
    const uint32_t imageSize = uint32_t(uint64_t(height) * stride);

    unsigned char header[kBmpHeaderSize] = {};
    header[0] = 'B';
    header[1] = 'M';
    StoreU32(header + 2, kBmpHeaderSize + imageSize);
    StoreU32(header + 10, kBmpHeaderSize);
    StoreU32(header + 14, kBmpInfoSize);
    StoreU32(header + 18, width);
    StoreU32(header + 22, height);   // positive: rows run bottom-up
    StoreU16(header + 26, 1);
    StoreU16(header + 28, 24);
    StoreU32(header + 34, imageSize);
    if (!put(header, sizeof header))
        return BitmapResult::SinkFailed;
    if (height == 0 || width == 0)
        return BitmapResult::Ok;

    // Rows are converted as they are handed on, bottom row first, so memory stays at one
    // row (at most 192 KiB) whatever the picture's size and nothing large can fail to
    // allocate; each row is still one piece.
    unsigned char* row = static_cast<unsigned char*>(std::calloc(size_t(stride), 1));
    if (!row)
        return BitmapResult::NoMemory;
    BitmapResult result = BitmapResult::Ok;
    for (unsigned r = height; r-- > 0;) {
        const unsigned char* in = pixels + r * rowLength;
        unsigned char* o = row;
        for (unsigned x = 0; x < width; ++x, in += 2, o += 3) {
            uint32_t c = Rgb565To24(LoadU16(in));
            o[0] = uint8_t(c);
            o[1] = uint8_t(c >> 8);
            o[2] = uint8_t(c >> 16);
        }
        if (!put(row, size_t(stride))) {
            result = BitmapResult::SinkFailed;
            break;
        }
    }
    std::free(row);
    return result;
}
