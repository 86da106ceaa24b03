// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_CODEC_BITMAP_H
#define VEZ_CODEC_BITMAP_H

#include <cstddef>
#include <cstdint>
#include <functional>

// Bytes of one game bitmap row: 2 per pixel, rounded up to a multiple of 4.
uint64_t GameBitmapRowLength(unsigned width);
// Bytes of one BMP row: 3 per pixel, rounded up to a multiple of 4.
uint64_t BmpStride(unsigned width);
// Whether a BMP of this size can state its file size in 32 bits.
bool BmpSizeFits(unsigned width, unsigned height);
// The whole BMP file of a picture of this size: header and rows.
uint64_t BmpFileSize(unsigned width, unsigned height);

// An RGB565 pixel as 0xRRGGBB.
uint32_t Rgb565To24(unsigned short pixel);

// Receives the BMP file piece by piece; false stops the conversion.
using BmpSink = std::function<bool(const unsigned char* data, size_t length)>;

enum class BitmapResult { Ok, SinkFailed, TooLarge, NoMemory };

// The BMP file of a game bitmap's pixels (rows of GameBitmapRowLength bytes, top row
// first), header first and then one piece per row, bottom row first. SinkFailed once
// `put` has refused a piece; TooLarge when the picture is too large for a BMP.
BitmapResult ConvertGameBitmap(unsigned width, unsigned height, const unsigned char* pixels, const BmpSink& put);

#endif
