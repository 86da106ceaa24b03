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

// The file a game bitmap becomes.
enum class PictureFormat { Bmp, Png };

struct PictureOptions {
    PictureFormat format = PictureFormat::Bmp;
    // Each channel stretched to the full 8 bits by repeating its high bits, so that
    // 0xFFFF is pure white; otherwise the low bits stay zero (0xFFFF gives 248, 252, 248).
    bool fullRange = false;
};

// Whether a picture of this size can be written in `format`: a BMP must state its size in
// 32 bits, a PNG must have at least one pixel.
bool PictureFits(unsigned width, unsigned height, PictureFormat format);

// An RGB565 pixel as 0xRRGGBB.
uint32_t Rgb565To24(unsigned short pixel, bool fullRange = false);

// Receives the picture file piece by piece; false stops the conversion.
using BmpSink = std::function<bool(const unsigned char* data, size_t length)>;

// TooLarge: the picture does not fit its format (PictureFits); EncodeFailed: the PNG
// encoder gave up.
enum class BitmapResult { Ok, SinkFailed, TooLarge, NoMemory, EncodeFailed };

// The picture file of a game bitmap's pixels (rows of GameBitmapRowLength bytes, top row
// first), handed to `put` in pieces. A BMP comes header first and then one piece per row,
// bottom row first; a PNG (8-bit RGB, lossless, compressed for speed) in the encoder's
// pieces. SinkFailed once `put` has refused a piece.
BitmapResult ConvertGameBitmap(unsigned width, unsigned height, const unsigned char* pixels, const BmpSink& put,
                               const PictureOptions& options = PictureOptions());

#endif
