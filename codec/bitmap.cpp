// SPDX-License-Identifier: GPL-2.0-or-later
// Game bitmaps (16-bit RGB565 rows, top row first) to RGB pixels and to 24-bit BMP or PNG files.
#include "codec/bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "format/vskformat.h"

namespace {

const uint32_t kBmpHeaderSize = 54;
const uint32_t kBmpInfoSize = 40;

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Signature, the whole IHDR chunk, and the length and type of the first IDAT chunk.
const size_t kPngHead = 8 + 25 + 8;
// An IDAT's CRC and the whole IEND chunk.
const size_t kPngTail = 4 + 12;
// Pictures written row by row go out in IDAT chunks of at most this many bytes.
const size_t kPngStreamChunk = 256u << 10;
// zlib's fastest level with run-length matching, for pictures too large to be compressed
// in one piece.
const int kStreamLevel = 1;
const int kStreamStrategy = Z_RLE;

void StoreBE32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// One row of RGB565 pixels as 3 bytes each, blue first for a BMP, red first otherwise.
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

// A BMP of rows that `fill(r, out)` puts into `out` as 3 x width bytes, blue first.
template <typename Fill>
BitmapResult WriteBmp(unsigned width, unsigned height, Fill fill, const BmpSink& put)
{
    const uint64_t stride = BmpStride(width);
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
        fill(r, row);
        if (!put(row, size_t(stride))) {
            result = BitmapResult::SinkFailed;
            break;
        }
    }
    std::free(row);
    return result;
}

inline unsigned char Paeth(int a, int b, int c)
{
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// `n` bytes of row `cur` (above it `prev`) filtered as `filter` into `out`, its filter
// byte first.
void FilterRow(PngFilter filter, const unsigned char* cur, const unsigned char* prev, size_t n, unsigned char* out)
{
    const size_t bpp = 3;
    switch (filter) {
    case PngFilter::None:
    case PngFilter::PerRow:
        out[0] = 0;
        std::memcpy(out + 1, cur, n);
        return;
    case PngFilter::Sub:
        out[0] = 1;
        for (size_t i = 0; i < bpp && i < n; ++i)
            out[1 + i] = cur[i];
        for (size_t i = bpp; i < n; ++i)
            out[1 + i] = uint8_t(cur[i] - cur[i - bpp]);
        return;
    case PngFilter::Up:
        out[0] = 2;
        for (size_t i = 0; i < n; ++i)
            out[1 + i] = uint8_t(cur[i] - prev[i]);
        return;
    case PngFilter::Paeth:
        out[0] = 4;
        for (size_t i = 0; i < bpp && i < n; ++i)
            out[1 + i] = uint8_t(cur[i] - prev[i]);
        for (size_t i = bpp; i < n; ++i)
            out[1 + i] = uint8_t(cur[i] - Paeth(cur[i - bpp], prev[i], prev[i - bpp]));
        return;
    }
}

// The sum of a filtered row's bytes taken as signed magnitudes: the usual guess at how
// well a row will compress, smaller being better.
uint64_t RowCost(const unsigned char* filtered, size_t n)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += uint8_t(filtered[i]) < 128 ? filtered[i] : 256 - filtered[i];
    return sum;
}

} // namespace

struct PngEncoder::State {
    libdeflate_compressor* compressor = nullptr;
    std::vector<unsigned char> filtered;
    std::vector<unsigned char> out;
    std::vector<unsigned char> rows;      // two rows made by a row source, and trial rows
    std::vector<unsigned char> zeros;     // the row above the first
};

namespace {

// The chunk of `length` bytes of `type` at `chunk + 8` framed: its length before, its CRC after.
void FrameChunk(unsigned char* chunk, const char* type, size_t length)
{
    StoreBE32(chunk, uint32_t(length));
    std::memcpy(chunk + 4, type, 4);
    StoreBE32(chunk + 8 + length, uint32_t(libdeflate_crc32(0, chunk + 4, length + 4)));
}

void PngStart(unsigned char* head, unsigned width, unsigned height)
{
    std::memcpy(head, kPngSignature, 8);
    unsigned char* ihdr = head + 8;
    StoreBE32(ihdr + 8, width);
    StoreBE32(ihdr + 12, height);
    ihdr[16] = 8;   // bits per channel
    ihdr[17] = 2;   // truecolour
    ihdr[18] = 0;   // deflate
    ihdr[19] = 0;   // adaptive filtering
    ihdr[20] = 0;   // not interlaced
    FrameChunk(ihdr, "IHDR", 13);
}

void PngEnd(unsigned char* iend)
{
    FrameChunk(iend, "IEND", 0);
}

// Keeps a buffer that grew for one huge picture from staying that large.
void Trim(std::vector<unsigned char>& buffer)
{
    if (buffer.capacity() > (8u << 20))
        std::vector<unsigned char>().swap(buffer);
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

RgbImage& RgbImage::operator=(RgbImage&& o) noexcept
{
    if (this != &o) {
        std::free(pixels);
        width = o.width;
        height = o.height;
        pixels = o.pixels;
        o.width = o.height = 0;
        o.pixels = nullptr;
    }
    return *this;
}

bool RgbImage::Allocate(unsigned w, unsigned h)
{
    Clear();
    uint64_t size = RgbSize(w, h);
    if (size > SIZE_MAX)
        return false;
    // One byte at least, so that a picture of no pixels is still not an empty image.
    pixels = static_cast<unsigned char*>(std::malloc(size_t(std::max<uint64_t>(size, 1))));
    if (!pixels)
        return false;
    width = w;
    height = h;
    return true;
}

unsigned char* RgbImage::Release()
{
    unsigned char* p = pixels;
    pixels = nullptr;
    width = height = 0;
    return p;
}

uint64_t RgbSize(unsigned width, unsigned height)
{
    return uint64_t(width) * height * 3;
}

bool GameBitmapToRgb(unsigned width, unsigned height, const unsigned char* pixels, bool fullRange, RgbImage& out)
{
    if (!out.Allocate(width, height))
        return false;
    const uint64_t rowLength = GameBitmapRowLength(width);
    for (unsigned r = 0; r < height; ++r)
        ConvertRow(pixels + r * rowLength, width, out.Row(r), false, fullRange);
    return true;
}

PngEncoder::PngEncoder(const PngSettings& s) : settings(s), state(new State) {}

PngEncoder::~PngEncoder()
{
    if (state->compressor)
        libdeflate_free_compressor(state->compressor);
    delete state;
}

PngEncoder& PngEncoder::ForThisThread()
{
    thread_local PngEncoder encoder;
    return encoder;
}

BitmapResult PngEncoder::Write(unsigned width, unsigned height, const RowSource& row, const BmpSink& put)
{
    if (!PictureFits(width, height, PictureFormat::Png))
        return BitmapResult::TooLarge;
    const size_t rowBytes = size_t(width) * 3;
    BitmapResult result;
    try {
        // Two rows for a source to make, one for each filter tried, and the row above the first.
        state->rows.resize(2 * rowBytes + 4 * (rowBytes + 1));
        state->zeros.assign(rowBytes, 0);
        if (uint64_t(height) * (rowBytes + 1) <= settings.wholeLimit)
            result = writeWhole(width, height, row, put);
        else
            result = writeByRows(width, height, row, put);
    } catch (const std::bad_alloc&) {
        result = BitmapResult::NoMemory;
    }
    Trim(state->filtered);
    Trim(state->out);
    Trim(state->rows);
    Trim(state->zeros);
    return result;
}

namespace {

// Rows of a picture filtered one after another, each row's bytes kept where the source
// handed them out so that the next row can be filtered against it.
class RowFilter {
public:
    RowFilter(PngFilter filter, unsigned width, const PngEncoder::RowSource& row, std::vector<unsigned char>& rows,
              const std::vector<unsigned char>& zeros)
        : filter(filter), n(size_t(width) * 3), row(row), prev(zeros.data())
    {
        scratch[0] = rows.data();
        scratch[1] = rows.data() + n;
        for (int i = 0; i < 4; ++i)
            trial[i] = rows.data() + 2 * n + i * (n + 1);
    }

    // Row r into `out` (n + 1 bytes); rows go in order from the first.
    void Next(unsigned r, unsigned char* out)
    {
        if (filter == PngFilter::None) {
            // Made straight into place: no filter needs it again.
            out[0] = 0;
            const unsigned char* cur = row(r, out + 1);
            if (cur != out + 1)
                std::memcpy(out + 1, cur, n);
            return;
        }
        const unsigned char* cur = row(r, scratch[r & 1]);
        if (filter != PngFilter::PerRow) {
            FilterRow(filter, cur, prev, n, out);
        } else {
            static const PngFilter kTried[4] = {PngFilter::None, PngFilter::Sub, PngFilter::Up, PngFilter::Paeth};
            int best = 0;
            uint64_t bestCost = UINT64_MAX;
            for (int i = 0; i < 4; ++i) {
                FilterRow(kTried[i], cur, prev, n, trial[i]);
                uint64_t cost = RowCost(trial[i] + 1, n);
                if (cost < bestCost) {
                    bestCost = cost;
                    best = i;
                }
            }
            std::memcpy(out, trial[best], n + 1);
        }
        prev = cur;
    }

private:
    PngFilter filter;
    size_t n;
    const PngEncoder::RowSource& row;
    const unsigned char* prev;
    unsigned char* scratch[2];
    unsigned char* trial[4];
};

} // namespace

BitmapResult PngEncoder::writeWhole(unsigned width, unsigned height, const RowSource& row, const BmpSink& put)
{
    const size_t line = size_t(width) * 3 + 1;
    const size_t total = size_t(height) * line;
    state->filtered.resize(total);
    RowFilter filter(settings.filter, width, row, state->rows, state->zeros);
    for (unsigned r = 0; r < height; ++r)
        filter.Next(r, state->filtered.data() + size_t(r) * line);

    if (!state->compressor) {
        state->compressor = libdeflate_alloc_compressor(settings.level);
        if (!state->compressor)
            return BitmapResult::NoMemory;
    }
    const size_t bound = libdeflate_zlib_compress_bound(state->compressor, total);
    state->out.resize(kPngHead + bound + kPngTail);
    unsigned char* file = state->out.data();
    size_t packed = libdeflate_zlib_compress(state->compressor, state->filtered.data(), total, file + kPngHead, bound);
    if (packed == 0)
        return BitmapResult::EncodeFailed;
    PngStart(file, width, height);
    FrameChunk(file + kPngHead - 8, "IDAT", packed);
    PngEnd(file + kPngHead + packed + 4);
    // The whole file in one piece: one write.
    return put(file, kPngHead + packed + kPngTail) ? BitmapResult::Ok : BitmapResult::SinkFailed;
}

BitmapResult PngEncoder::writeByRows(unsigned width, unsigned height, const RowSource& row, const BmpSink& put)
{
    unsigned char head[kPngHead - 8];
    PngStart(head, width, height);
    if (!put(head, sizeof head))
        return BitmapResult::SinkFailed;

    z_stream z = {};
    if (deflateInit2(&z, kStreamLevel, Z_DEFLATED, 15, 8, kStreamStrategy) != Z_OK)
        return BitmapResult::NoMemory;
    struct End {
        z_stream& z;
        ~End() { deflateEnd(&z); }
    } end{z};
    const size_t line = size_t(width) * 3 + 1;
    state->filtered.resize(line);
    state->out.resize(8 + kPngStreamChunk + 4);
    unsigned char* chunk = state->out.data();
    // Each full chunk goes out as one IDAT chunk.
    auto drain = [&](int flush) {
        for (;;) {
            z.next_out = chunk + 8 + (kPngStreamChunk - z.avail_out);
            int rc = deflate(&z, flush);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return BitmapResult::EncodeFailed;
            size_t held = kPngStreamChunk - z.avail_out;
            bool full = z.avail_out == 0;
            if (full || (flush == Z_FINISH && rc == Z_STREAM_END && held > 0)) {
                FrameChunk(chunk, "IDAT", held);
                if (!put(chunk, 8 + held + 4))
                    return BitmapResult::SinkFailed;
                z.avail_out = unsigned(kPngStreamChunk);
            }
            if (flush == Z_FINISH ? rc == Z_STREAM_END : (!full && z.avail_in == 0))
                return BitmapResult::Ok;
        }
    };
    z.avail_out = unsigned(kPngStreamChunk);
    RowFilter filter(settings.filter, width, row, state->rows, state->zeros);
    for (unsigned r = 0; r < height; ++r) {
        filter.Next(r, state->filtered.data());
        z.next_in = state->filtered.data();
        z.avail_in = unsigned(line);
        BitmapResult result = drain(Z_NO_FLUSH);
        if (result != BitmapResult::Ok)
            return result;
    }
    BitmapResult result = drain(Z_FINISH);
    if (result != BitmapResult::Ok)
        return result;
    unsigned char iend[12];
    PngEnd(iend);
    return put(iend, sizeof iend) ? BitmapResult::Ok : BitmapResult::SinkFailed;
}

BitmapResult ConvertGameBitmap(unsigned width, unsigned height, const unsigned char* pixels, const BmpSink& put,
                               const PictureOptions& options, PngEncoder* encoder)
{
    if (!PictureFits(width, height, options.format))
        return BitmapResult::TooLarge;
    const uint64_t rowLength = GameBitmapRowLength(width);
    const bool fullRange = options.fullRange;
    if (options.format == PictureFormat::Png) {
        PngEncoder& png = encoder ? *encoder : PngEncoder::ForThisThread();
        return png.Write(
            width, height,
            [&](unsigned r, unsigned char* scratch) {
                ConvertRow(pixels + r * rowLength, width, scratch, false, fullRange);
                return const_cast<const unsigned char*>(scratch);
            },
            put);
    }
    return WriteBmp(
        width, height,
        [&](unsigned r, unsigned char* out) { ConvertRow(pixels + r * rowLength, width, out, true, fullRange); }, put);
}

BitmapResult EncodePicture(const RgbView& picture, PictureFormat format, const BmpSink& put, PngEncoder* encoder)
{
    const unsigned width = picture.width, height = picture.height;
    if (!PictureFits(width, height, format))
        return BitmapResult::TooLarge;
    if (format == PictureFormat::Png) {
        PngEncoder& png = encoder ? *encoder : PngEncoder::ForThisThread();
        return png.Write(width, height, [&](unsigned r, unsigned char*) { return picture.Row(r); }, put);
    }
    return WriteBmp(
        width, height,
        [&](unsigned r, unsigned char* out) {
            const unsigned char* in = picture.Row(r);
            for (unsigned x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        },
        put);
}
