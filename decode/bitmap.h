#ifndef VEZ_DECODE_BITMAP_H
#define VEZ_DECODE_BITMAP_H

#include <cstdint>

// Bytes of one game bitmap row: 2 per pixel, rounded up to a multiple of 4.
uint64_t GameBitmapRowLength(unsigned width);
// Bytes of one BMP row: 3 per pixel, rounded up to a multiple of 4.
uint64_t BmpStride(unsigned width);
// Whether a BMP of this size can state its file size in 32 bits.
bool BmpSizeFits(unsigned width, unsigned height);

#endif
