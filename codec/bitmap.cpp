// SPDX-License-Identifier: GPL-2.0-or-later
// Game bitmaps (16-bit RGB565 rows, top row first) to 24-bit BMP or PNG files, piece by piece.
#include "codec/bitmap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <spng.h>
#include <zlib.h>

#include "format/vskformat.h"

namespace {

const uint32_t kBmpHeaderSize = 54;
const uint32_t kBmpInfoSize = 40;

// PNG output is compressed for speed first: zlib's fastest level with run-length
// matching over rows filtered by their left neighbour, which suits pictures made of runs
// of equal colours and keeps a whole archive's PNG output close to the BMP output's time.
const int kPngLevel = 1;
const int kPngStrategy = Z_RLE;
const int kPngFilters = SPNG_FILTER_CHOICE_SUB;

// One row of RGB565 pixels as 3 bytes each, blue first for a BMP, red first for a PNG.
void ConvertRow(const unsigned char* in, unsigned width, unsigned char* out, bool blueFirst, bool fullRange)
{
    const int first = blueFirst ? 0 : 2;
    const int last = 2 - first;
    for (unsigned x = 0; x < width; ++x, in += 2, out += 3) {
        uint32_t c = Rgb565To24(LoadU16(in), fullRange);
        out[first] = uint8_t(c);
        out[1] = uint8_t(c >> 8);
        out[last] = uint8_t(c >> 16);
    }
}

BitmapResult WriteBmp(unsigned width, unsigned height, const unsigned char* pixels, const BmpSink& put,
                      bool fullRange)
{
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
        ConvertRow(pixels + r * rowLength, width, row, true, fullRange);
        if (!put(row, size_t(stride))) {
            result = BitmapResult::SinkFailed;
            break;
        }
    }
    std::free(row);
    return result;
}

struct PngStream {
    const BmpSink& put;
    bool refused = false;
};

int PngWrite(spng_ctx*, void* user, void* data, size_t length)
{
    PngStream& s = *static_cast<PngStream*>(user);
    if (!s.put(static_cast<const unsigned char*>(data), length)) {
        s.refused = true;
        return SPNG_IO_ERROR;
    }
    return 0;
}

BitmapResult WritePng(unsigned width, unsigned height, const unsigned char* pixels, const BmpSink& put,
                      bool fullRange)
{
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!ctx)
        return BitmapResult::NoMemory;
    unsigned char* row = static_cast<unsigned char*>(std::malloc(size_t(width) * 3));
    if (!row) {
        spng_ctx_free(ctx);
        return BitmapResult::NoMemory;
    }
    PngStream stream{put};
    spng_ihdr ihdr = {};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int rc = spng_set_png_stream(ctx, PngWrite, &stream);
    if (!rc)
        rc = spng_set_ihdr(ctx, &ihdr);
    if (!rc)
        rc = spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, kPngLevel);
    if (!rc)
        rc = spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, kPngStrategy);
    if (!rc)
        rc = spng_set_option(ctx, SPNG_FILTER_CHOICE, kPngFilters);
    if (!rc)
        rc = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    // Top row first, as the game bitmap holds them; the last row ends the image.
    const uint64_t rowLength = GameBitmapRowLength(width);
    for (unsigned r = 0; !rc && r < height; ++r) {
        ConvertRow(pixels + r * rowLength, width, row, false, fullRange);
        rc = spng_encode_row(ctx, row, size_t(width) * 3);
        if (rc == SPNG_EOI && r + 1 == height)
            rc = 0;
    }
    std::free(row);
    spng_ctx_free(ctx);
    if (stream.refused)
        return BitmapResult::SinkFailed;
    return rc ? BitmapResult::EncodeFailed : BitmapResult::Ok;
}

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

bool PictureFits(unsigned width, unsigned height, PictureFormat format)
{
    // PNG sizes are 31-bit; a game bitmap's are 16-bit, so only an empty one is refused.
    if (format == PictureFormat::Png)
        return width > 0 && height > 0 && width <= 0x7FFFFFFFu && height <= 0x7FFFFFFFu;
    return BmpSizeFits(width, height);
}

uint32_t Rgb565To24(unsigned short pixel, bool fullRange)
{
    uint32_t blue = pixel & 0x1F;
    uint32_t green = (pixel >> 5) & 0x3F;
    uint32_t red = pixel >> 11;
    if (fullRange) {
        blue = blue << 3 | blue >> 2;
        green = green << 2 | green >> 4;
        red = red << 3 | red >> 2;
    } else {
        blue <<= 3;
        green <<= 2;
        red <<= 3;
    }
    return red << 16 | green << 8 | blue;
}

BitmapResult ConvertGameBitmap(unsigned width, unsigned height, const unsigned char* pixels, const BmpSink& put,
                               const PictureOptions& options)
{
    if (!PictureFits(width, height, options.format))
        return BitmapResult::TooLarge;
    if (options.format == PictureFormat::Png)
        return WritePng(width, height, pixels, put, options.fullRange);
    return WriteBmp(width, height, pixels, put, options.fullRange);
}
