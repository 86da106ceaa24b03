// Game bitmaps (16-bit RGB565 rows, top row first) to 24-bit BMP files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/vskformat.h"
#include "decode/bitmap.h"
#include "decode/decompressor.h"
#include "archive/archiveguard.h"
#include "decode/outputfile.h"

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

uint32_t CDecompressor::convert16to24(unsigned short pixel)
{
    uint32_t blue = uint32_t(pixel & 0x1F) << 3;
    uint32_t green = uint32_t((pixel >> 5) & 0x3F) << 2;
    uint32_t red = uint32_t(pixel >> 11) << 3;
    return red << 16 | green << 8 | blue;
}

int CDecompressor::writeBitmap(const char* outPath, unsigned short width, unsigned short height,
                               const unsigned char* pixels)
{
    std::printf("Writing %s w: %u h: %u\n", outPath ? outPath : "", unsigned(width), unsigned(height));
    if (!BmpSizeFits(width, height))
        return DECODE_DAMAGED;

    const uint64_t stride = BmpStride(width);
    const uint64_t rowLength = GameBitmapRowLength(width);
    const uint32_t imageSize = uint32_t(uint64_t(height) * stride);

    OutputFile out;
    if (!out.create(outPath, guard)) {
        if (out.refused())
            lastReason = kReplacesArchiveReason;
        return DECODE_WRITE_FAILED;
    }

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
    out.write(header, sizeof header);

    // Rows are converted as they are written, bottom row first, so memory stays at one
    // row (at most 192 KiB) whatever the picture's size and nothing large can fail to
    // allocate; each row is still one write.
    if (height > 0 && width > 0) {
        unsigned char* row = static_cast<unsigned char*>(std::calloc(size_t(stride), 1));
        if (!row) {
            out.abandon();
            return DECODE_DAMAGED;   // the decoder's result for a failed allocation
        }
        for (unsigned r = height; r-- > 0;) {
            const unsigned char* in = pixels + r * rowLength;
            unsigned char* o = row;
            for (unsigned x = 0; x < width; ++x, in += 2, o += 3) {
                uint32_t c = convert16to24(LoadU16(in));
                o[0] = uint8_t(c);
                o[1] = uint8_t(c >> 8);
                o[2] = uint8_t(c >> 16);
            }
            if (!out.write(row, size_t(stride)))
                break;
        }
        std::free(row);
    }
    int result = out.finish();
    if (result == DECODE_OK)
        std::printf("Done!\n");
    return result;
}
