// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_CODEC_BITMAP_H
#define VEZ_CODEC_BITMAP_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <utility>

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

// A picture as 8-bit RGB, red first, top row first, `stride` bytes from one row's start
// to the next: what pictures are shown from and written from.
struct RgbView {
    unsigned width = 0, height = 0;
    size_t stride = 0;
    const unsigned char* data = nullptr;
    const unsigned char* Row(unsigned r) const { return data + size_t(r) * stride; }
};

// An RGB picture owning its pixels, rows packed (stride 3 x width). The pixels come from
// malloc, so that they can be handed to a holder that frees them (a window's image)
// without a copy.
class RgbImage {
public:
    RgbImage() = default;
    ~RgbImage() { std::free(pixels); }
    RgbImage(RgbImage&& o) noexcept { *this = std::move(o); }
    RgbImage& operator=(RgbImage&& o) noexcept;
    RgbImage(const RgbImage&) = delete;
    RgbImage& operator=(const RgbImage&) = delete;

    // Room for width x height pixels, their values undefined; false when there is no memory
    // for them (the image is then empty).
    bool Allocate(unsigned width, unsigned height);
    void Clear() { *this = RgbImage(); }
    // The pixels, for the caller to free(); the image is empty afterwards.
    unsigned char* Release();

    bool Empty() const { return !pixels; }
    unsigned Width() const { return width; }
    unsigned Height() const { return height; }
    size_t Stride() const { return size_t(width) * 3; }
    unsigned char* Row(unsigned r) { return pixels + size_t(r) * Stride(); }
    RgbView View() const { return RgbView{width, height, Stride(), pixels}; }

private:
    unsigned width = 0, height = 0;
    unsigned char* pixels = nullptr;
};

// The bytes an RGB copy of a picture of this size takes.
uint64_t RgbSize(unsigned width, unsigned height);

// A game bitmap's pixels (rows of GameBitmapRowLength bytes, top row first) as RGB, each
// pixel as Rgb565To24 gives it. False when there is no memory for them.
bool GameBitmapToRgb(unsigned width, unsigned height, const unsigned char* pixels, bool fullRange, RgbImage& out);

// How a PNG's rows are filtered before they are compressed.
enum class PngFilter {
    None,     // as they are
    Sub,      // each byte less the same channel of the pixel on its left
    Up,       // each byte less the byte above
    Paeth,    // less the Paeth predictor of left, above and above-left
    PerRow,   // each row with whichever of the four gives the smallest sum of magnitudes
};

// What PNG files are compressed with. The defaults come from bench/core_png.cpp: of the
// settings whose files are no larger than those of zlib's fastest level, the one that
// spends the least time per byte saved against a BMP. Game art is mostly runs of equal
// pixels, which the compressor finds as they are; filtering only hides them.
struct PngSettings {
    int level = 1;                       // libdeflate's compression level, 1 to 12
    PngFilter filter = PngFilter::None;
    // Pictures whose filtered rows take more than this are compressed row by row through
    // zlib instead of in one piece, so memory stays small whatever the size.
    uint64_t wholeLimit = 64ull << 20;
};

// The state of writing PNG files: a compressor and the buffers around it, made once and
// reused for every picture. One per thread; it is not to be shared between threads.
class PngEncoder {
public:
    explicit PngEncoder(const PngSettings& settings = PngSettings());
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;
    const PngSettings& Settings() const { return settings; }

    // The calling thread's own encoder, made on its first use and kept until the thread
    // ends: every thread that writes PNG files (a run's workers, the window's own thread)
    // makes its compressor once.
    static PngEncoder& ForThisThread();

    // A PNG of rows handed out by `row`: row r's 3 x width RGB bytes, made in `scratch`
    // (room for one row) or lying elsewhere; the row before stays where it was handed out.
    using RowSource = std::function<const unsigned char*(unsigned r, unsigned char* scratch)>;
    BitmapResult Write(unsigned width, unsigned height, const RowSource& row, const BmpSink& put);

private:
    struct State;
    BitmapResult writeWhole(unsigned width, unsigned height, const RowSource& row, const BmpSink& put);
    BitmapResult writeByRows(unsigned width, unsigned height, const RowSource& row, const BmpSink& put);
    PngSettings settings;
    State* state;
};


// The picture file of a game bitmap's pixels (rows of GameBitmapRowLength bytes, top row
// first), handed to `put` in pieces. A BMP comes header first and then one piece per row,
// bottom row first; a PNG (8-bit RGB, lossless, compressed for speed) in a few large
// pieces. SinkFailed once `put` has refused a piece. `encoder`: the PNG state to use, the
// calling thread's own when null.
BitmapResult ConvertGameBitmap(unsigned width, unsigned height, const unsigned char* pixels, const BmpSink& put,
                               const PictureOptions& options = PictureOptions(), PngEncoder* encoder = nullptr);

// The picture file of RGB pixels, as ConvertGameBitmap makes it from a game bitmap of the
// same pixels: byte for byte the same file.
BitmapResult EncodePicture(const RgbView& picture, PictureFormat format, const BmpSink& put,
                           PngEncoder* encoder = nullptr);

#endif
