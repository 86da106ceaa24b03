// SPDX-License-Identifier: GPL-2.0-or-later
// BMP and PNG files turned back into game bitmaps, each channel to its nearest 565 value.
#include "codec/pictureimport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <spng.h>

#include "codec/bitmap.h"
#include "format/vskformat.h"

namespace {

// A game bitmap's header is eight bytes: the first four are carried over from the original
// untouched, then the height at offset 4 and the width at offset 6, each written with StoreU16.
const size_t kGameHeaderSize = 8;
const unsigned kMaxSide = 0xFFFF;   // a game bitmap's sizes are 16-bit
const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

const uint32_t kBmpFileHeaderSize = 14;
// These are the BMP compression codes for uncompressed pixels, for three colour masks and for four
// colour masks including alpha.
const uint32_t kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6;

// For each 8-bit channel value, these tables hold the nearest 5- or 6-bit code. Index 0 assumes
// widening by a plain shift, and index 1 assumes the low bits are filled by repeating the top
// bits. The tables are built once, in Tables().
struct ChannelTables {
    unsigned char five[2][256];
    unsigned char six[2][256];
    ChannelTables()
    {
        for (int full = 0; full < 2; ++full) {
            for (unsigned c = 0; c < 256; ++c) {
                five[full][c] = uint8_t(Search(c, 5, full != 0));
                six[full][c] = uint8_t(Search(c, 6, full != 0));
            }
        }
    }
    // The widening extraction applies (see Rgb565To24), searched for the nearest value;
    // on a tie the lower value wins, and an exact widening is always its own value.
    static unsigned Search(unsigned c, unsigned bits, bool fullRange)
    {
        unsigned best = 0, bestDistance = 256;
        for (unsigned v = 0; v < (1u << bits); ++v) {
            // For 5 bits, v = 31 widens to 248 plainly, and to 248 | 7 = 255 at full range. For 6
            // bits the repeated part is v >> 4.
            unsigned wide = v << (8 - bits);
            if (fullRange)
                wide |= v >> (2 * bits - 8);
            unsigned distance = wide > c ? wide - c : c - wide;
            // Strict less-than keeps the first, lower code on a tie. For example, plain 5-bit c =
            // 4 is 4 away from both 0 and 8, so 0 is chosen.
            if (distance < bestDistance) {
                best = v;
                bestDistance = distance;
            }
        }
        return best;
    }
};

const ChannelTables& Tables()
{
    // This is a function-local static, so the tables are filled on first use, and C++ makes that
    // initialisation happen once even across threads.
    static const ChannelTables tables;
    return tables;
}

uint16_t To565(unsigned red, unsigned green, unsigned blue, bool fullRange)
{
    const ChannelTables& t = Tables();
    const int f = fullRange ? 1 : 0;
    // Red goes in bits 11–15, green in bits 5–10 and blue in bits 0–4. For example, full-range
    // white (255, 255, 255) becomes 31 << 11 | 63 << 5 | 31 = 0xFFFF.
    return uint16_t(t.five[f][red] << 11 | t.six[f][green] << 5 | t.five[f][blue]);
}

uint32_t LoadU32Big(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::string Size(uint64_t width, uint64_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// The game bitmap being built: header, then rows appended one at a time so that a file
// that claims a large picture and then stops short never gets its whole size allocated.
class BitmapBuilder {
public:
    // The header's first four bytes come from the original when it has at least four bytes;
    // otherwise they stay zero. Padding is reused only for an odd width, an unchanged width and
    // height, and an original long enough to hold every row.
    BitmapBuilder(std::vector<unsigned char>& out, unsigned width, unsigned height, const ImportOptions& options)
        : out(out), width(width), rowLength(size_t(GameBitmapRowLength(width))), fullRange(options.fullRange)
    {
        out.clear();
        out.resize(kGameHeaderSize, 0);
        if (options.original && options.originalSize >= 4)
            std::memcpy(out.data(), options.original, 4);
        StoreU16(out.data() + 4, uint16_t(height));
        StoreU16(out.data() + 6, uint16_t(width));
        // The padding of odd-width rows is never examined either; it stays as it was
        // when the picture keeps its size.
        if (options.original && options.originalSize >= kGameHeaderSize && (width & 1) &&
            LoadU16(options.original + 4) == height && LoadU16(options.original + 6) == width &&
            options.originalSize - kGameHeaderSize >= uint64_t(height) * rowLength)
            padding = options.original + kGameHeaderSize;
    }

    // The next row (top row first), from `red`, `green` and `blue` bytes `step` apart.
    void AddRow(const unsigned char* red, const unsigned char* green, const unsigned char* blue, size_t step)
    {
        size_t at = out.size();
        // The bitmap grows by one zero-filled row at a time. A bad_alloc from this resize is
        // caught by the importers, not here.
        out.resize(at + rowLength, 0);
        unsigned char* p = out.data() + at;
        for (unsigned x = 0; x < width; ++x, red += step, green += step, blue += step, p += 2)
            StoreU16(p, To565(*red, *green, *blue, fullRange));
        if (padding) {
            // The padding is copied from the same row of the original, past its 2 * width pixel
            // bytes. This relies on AddRow being called once per row, top first, and at most
            // height times.
            std::memcpy(p, padding + row * rowLength + 2 * size_t(width), rowLength - 2 * size_t(width));
        }
        ++row;
    }

private:
    std::vector<unsigned char>& out;
    unsigned width;
    size_t rowLength;
    bool fullRange;
    const unsigned char* padding = nullptr;
    unsigned row = 0;
};

// The width and height are limited separately to 16 bits before the byte total is checked. That
// keeps unsigned(width) exact and height * rowLength well inside 64 bits.
ImportResult CheckSize(uint64_t width, uint64_t height, std::string& reason)
{
    if (width > kMaxSide || height > kMaxSide) {
        reason = "the picture is " + Size(width, height) + " pixels; a game bitmap holds at most " +
                 Size(kMaxSide, kMaxSide);
        return ImportResult::TooLarge;
    }
    if (kGameHeaderSize + height * GameBitmapRowLength(unsigned(width)) > kMaxImportedBitmapBytes) {
        reason = "the picture is " + Size(width, height) + " pixels, more than " +
                 std::to_string(kMaxImportedBitmapBytes >> 20) + " MiB as a game bitmap";
        return ImportResult::TooLarge;
    }
    return ImportResult::Ok;
}

// A colour mask of a 32-bit BMP: where its bits lie and how many there are.
struct Mask {
    uint32_t mask = 0;
    unsigned shift = 0, bits = 0;
    // Set returns false for a zero mask and for a mask whose bits are not contiguous. For example,
    // 0x0000FF00 gives shift 8 and bits 8, but 0x00FF00FF leaves m nonzero after its first run.
    bool Set(uint32_t m)
    {
        mask = m;
        shift = bits = 0;
        if (!m)
            return false;
        while (!(m & 1)) {
            m >>= 1;
            ++shift;
        }
        while (m & 1) {
            m >>= 1;
            ++bits;
        }
        return m == 0;   // one run of bits
    }
    // The channel widened or narrowed to 8 bits.
    unsigned Value(uint32_t pixel) const
    {
        uint32_t v = (pixel & mask) >> shift;
        if (bits == 8)
            return v;
        uint64_t max = (uint64_t(1) << bits) - 1;
        // This rounds to the nearest 8-bit value, with max computed in 64 bits so a 32-bit mask
        // works too. For 5 bits, v = 16 gives (4080 + 15) / 31 = 132, and v = 31 gives 255.
        return unsigned((uint64_t(v) * 255 + max / 2) / max);
    }
};

ImportResult ImportBmp(const unsigned char* data, size_t size, const ImportOptions& options, ImportedPicture& out,
                       std::string& reason)
{
    // At least 18 bytes are needed to read the information header's size at offset 14.
    if (size < kBmpFileHeaderSize + 4) {
        reason = "the BMP is cut short in its header";
        return ImportResult::Damaged;
    }
    const uint32_t pixelOffset = LoadU32(data + 10);
    const uint32_t infoSize = LoadU32(data + 14);
    if (infoSize == 12) {
        reason = "BMPs with the old OS/2 header cannot be imported; save it as a Windows BMP";
        return ImportResult::Unsupported;
    }
    if (infoSize < 40 || infoSize > 1024) {
        reason = "the BMP's header states an information header of " + std::to_string(infoSize) + " bytes";
        return ImportResult::Damaged;
    }
    if (size < uint64_t(kBmpFileHeaderSize) + infoSize) {
        reason = "the BMP is cut short in its header";
        return ImportResult::Damaged;
    }
    const unsigned char* info = data + kBmpFileHeaderSize;
    const int32_t width = int32_t(LoadU32(info + 4));
    const int32_t rawHeight = int32_t(LoadU32(info + 8));
    const unsigned bpp = LoadU16(info + 14);
    const uint32_t compression = LoadU32(info + 16);
    // A negative height marks rows stored top first. INT32_MIN is turned away as damaged along
    // with a negative width.
    if (width < 0 || rawHeight == INT32_MIN) {
        reason = "the BMP states a size of " + std::to_string(width) + "x" + std::to_string(rawHeight) + " pixels";
        return ImportResult::Damaged;
    }
    const bool topDown = rawHeight < 0;
    const uint32_t height = uint32_t(topDown ? -int64_t(rawHeight) : rawHeight);
    if (bpp != 24 && bpp != 32) {
        reason = "only 24- and 32-bit BMPs can be imported; this one has " + std::to_string(bpp) + " bits a pixel";
        return ImportResult::Unsupported;
    }

    Mask red, green, blue, alpha;
    // These are the layouts assumed for plain 32-bit pixels unless masks say otherwise: red in
    // bits 16–23, green in bits 8–15 and blue in bits 0–7.
    red.Set(0x00FF0000);
    green.Set(0x0000FF00);
    blue.Set(0x000000FF);
    // maskEnd is the first byte past the headers and any separate masks; the pixels may not start
    // before it.
    uint32_t maskEnd = kBmpFileHeaderSize + infoSize;
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
        if (bpp != 32) {
            reason = "a 24-bit BMP cannot have colour masks";
            return ImportResult::Damaged;
        }
        // The masks follow a plain information header, or are part of a longer one.
        const unsigned count = compression == kBiAlphaBitfields ? 4 : 3;
        // The masks sit at offset 54 either way. Only after a 40-byte header do they add to
        // maskEnd, for example 54 + 12 = 66 for three masks.
        uint32_t at = kBmpFileHeaderSize + 40;
        if (infoSize == 40)
            maskEnd = at + 4 * count;
        if (size < maskEnd || uint64_t(at) + 4 * count > size) {
            reason = "the BMP is cut short in its colour masks";
            return ImportResult::Damaged;
        }
        bool ok = red.Set(LoadU32(data + at)) && green.Set(LoadU32(data + at + 4)) && blue.Set(LoadU32(data + at + 8));
        uint32_t alphaMask = 0;
        // With a header of 56 bytes or more, the alpha mask is at the same offset, inside the
        // header.
        if (count == 4 || infoSize >= 56)
            alphaMask = LoadU32(data + at + 12);
        // An alpha mask is only validated and then reported through alphaDropped. Its values never
        // reach the bitmap.
        if (alphaMask && !alpha.Set(alphaMask))
            ok = false;
        if (!ok) {
            reason = "the BMP's colour masks are not runs of bits";
            return ImportResult::Damaged;
        }
    } else if (compression == kBiRgb) {
        // The fourth byte of a plain 32-bit pixel is unused, unless a longer header
        // names it as alpha.
        if (bpp == 32 && infoSize >= 56) {
            // For uncompressed pixels, only this exact mask counts as alpha.
            uint32_t alphaMask = LoadU32(info + 52);
            if (alphaMask == 0xFF000000u)
                alpha.Set(alphaMask);
        }
    } else {
        reason = "compressed BMPs cannot be imported (compression " + std::to_string(compression) + ")";
        return ImportResult::Unsupported;
    }

    ImportResult fits = CheckSize(uint32_t(width), height, reason);
    if (fits != ImportResult::Ok)
        return fits;
    // BMP rows are padded to a multiple of 4 bytes. For example, 3 pixels at 24 bits give (72 +
    // 31) / 32 * 4 = 12 bytes, of which 9 are pixels.
    const uint64_t stride = (uint64_t(width) * bpp + 31) / 32 * 4;
    // The short-circuit checks pixelOffset <= size before size - pixelOffset is computed. height *
    // stride stays within 64 bits because both sides are 16-bit.
    if (pixelOffset < maskEnd || pixelOffset > size || height * stride > size - pixelOffset) {
        if (pixelOffset < maskEnd || pixelOffset > size)
            reason = "the BMP's pixels are said to start at " + std::to_string(pixelOffset) + ", outside the file";
        else
            reason = "the BMP is cut short: its pixels need " + std::to_string(height * stride) + " bytes, the file holds " +
                     std::to_string(size - pixelOffset);
        return ImportResult::Damaged;
    }

    try {
        BitmapBuilder build(out.bitmap, unsigned(width), height, options);
        const unsigned step = bpp / 8;
        // This scratch row is used only by 32-bit files, whose masked channels must be unpacked
        // before AddRow.
        std::vector<unsigned char> rgb(bpp == 32 ? size_t(width) * 3 : 0);
        for (uint32_t r = 0; r < height; ++r) {
            // Rows are normally stored bottom first, so file row height - 1 is the top of the
            // picture.
            const unsigned char* row = data + pixelOffset + (topDown ? r : height - 1 - r) * stride;
            if (bpp == 24) {
                // 24-bit pixels are stored blue, green, red, so the three channel pointers start
                // at offsets 2, 1 and 0 with a step of 3.
                build.AddRow(row + 2, row + 1, row, 3);
                continue;
            }
            for (int32_t x = 0; x < width; ++x) {
                uint32_t pixel = LoadU32(row + size_t(x) * step);
                rgb[3 * size_t(x)] = uint8_t(red.Value(pixel));
                rgb[3 * size_t(x) + 1] = uint8_t(green.Value(pixel));
                rgb[3 * size_t(x) + 2] = uint8_t(blue.Value(pixel));
            }
            build.AddRow(rgb.data(), rgb.data() + 1, rgb.data() + 2, 3);
        }
    } catch (const std::bad_alloc&) {
        reason = "not enough memory for a picture of " + Size(uint32_t(width), height) + " pixels";
        return ImportResult::NoMemory;
    }
    out.source = PictureSource::Bmp;
    out.width = unsigned(width);
    out.height = height;
    out.alphaDropped = alpha.mask != 0;
    return ImportResult::Ok;
}

ImportResult ImportPng(const unsigned char* data, size_t size, const ImportOptions& options, ImportedPicture& out,
                       std::string& reason)
{
    // The context is freed on every return, including the ones through the catch below.
    struct Context {
        spng_ctx* ctx = spng_ctx_new(0);
        ~Context() { spng_ctx_free(ctx); }
    } c;
    if (!c.ctx) {
        reason = "not enough memory to read a PNG";
        return ImportResult::NoMemory;
    }
    // The size is checked from the header first, so that a picture too large is told as
    // such rather than as the decoder's refusal.
    static const unsigned char ihdrTag[4] = {'I', 'H', 'D', 'R'};
    // The IHDR width and height sit at bytes 16 and 20: after the 8-byte signature, the 4-byte
    // chunk length and the 4-byte chunk type.
    if (size >= 24 && std::memcmp(data + 12, ihdrTag, 4) == 0) {
        ImportResult fits = CheckSize(LoadU32Big(data + 16), LoadU32Big(data + 20), reason);
        if (fits != ImportResult::Ok)
            return fits;
    }
    // The image limits match the 16-bit sides. The chunk limits cap a single chunk at 16 MiB and
    // the memory kept for chunks at 64 MiB.
    spng_set_image_limits(c.ctx, kMaxSide, kMaxSide);
    spng_set_chunk_limits(c.ctx, 1u << 24, 1u << 26);
    spng_set_png_buffer(c.ctx, data, size);
    spng_ihdr ihdr{};
    int rc = spng_get_ihdr(c.ctx, &ihdr);
    if (rc) {
        reason = std::string("the PNG cannot be read: ") + spng_strerror(rc);
        return ImportResult::Damaged;
    }
    ImportResult fits = CheckSize(ihdr.width, ihdr.height, reason);
    if (fits != ImportResult::Ok)
        return fits;
    spng_trns trns{};
    // Alpha is reported for the alpha colour types or when a tRNS chunk is present; spng_get_trns
    // returns 0 only when one was found.
    const bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                       ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || spng_get_trns(c.ctx, &trns) == 0;

    // Decoding asks for RGBA8 whatever the file's own format, so every row is 4 bytes a pixel,
    // with alpha ignored by AddRow.
    const size_t rowBytes = size_t(ihdr.width) * 4;
    try {
        BitmapBuilder build(out.bitmap, ihdr.width, ihdr.height, options);
        if (ihdr.interlace_method != SPNG_INTERLACE_NONE) {
            // Interlaced rows arrive pass by pass, so the picture is decoded whole.
            std::vector<unsigned char> image(rowBytes * ihdr.height);
            rc = spng_decode_image(c.ctx, image.data(), image.size(), SPNG_FMT_RGBA8, 0);
            // If decoding failed, no rows are added. The nonzero rc is then reported after the try
            // block.
            for (uint32_t r = 0; !rc && r < ihdr.height; ++r) {
                const unsigned char* row = image.data() + r * rowBytes;
                build.AddRow(row, row + 1, row + 2, 4);
            }
        } else {
            // Row by row, so a PNG whose data stops short fails before its whole size is taken.
            std::vector<unsigned char> row(rowBytes);
            // Progressive mode only prepares the decoder; each row is then pulled with
            // spng_decode_row.
            rc = spng_decode_image(c.ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_PROGRESSIVE);
            for (uint32_t r = 0; !rc && r < ihdr.height; ++r) {
                rc = spng_decode_row(c.ctx, row.data(), row.size());
                // spng signals the last row with SPNG_EOI, which is success only on the final row.
                // On any earlier row it ends the loop as a failure.
                if (rc == SPNG_EOI && r + 1 == ihdr.height)
                    rc = 0;
                if (!rc)
                    build.AddRow(row.data(), row.data() + 1, row.data() + 2, 4);
            }
        }
    } catch (const std::bad_alloc&) {
        reason = "not enough memory for a picture of " + Size(ihdr.width, ihdr.height) + " pixels";
        return ImportResult::NoMemory;
    }
    if (rc) {
        reason = std::string("the PNG cannot be read: ") + spng_strerror(rc);
        return ImportResult::Damaged;
    }
    out.source = PictureSource::Png;
    out.width = ihdr.width;
    out.height = ihdr.height;
    out.alphaDropped = alpha;
    return ImportResult::Ok;
}

// The height at offset 4 and the width at offset 6 must account for the size. exactly demands no
// trailing bytes, while otherwise extra bytes are allowed.
bool GameBitmapFits(const unsigned char* data, size_t size, bool exactly)
{
    if (size < kGameHeaderSize)
        return false;
    uint64_t need = kGameHeaderSize + uint64_t(LoadU16(data + 4)) * GameBitmapRowLength(LoadU16(data + 6));
    return exactly ? size == need : size >= need;
}

bool StartsWith(const unsigned char* data, size_t size, const unsigned char* sig, size_t n)
{
    return size >= n && std::memcmp(data, sig, n) == 0;
}

} // namespace

unsigned NearestChannel(unsigned c, unsigned bits, bool fullRange)
{
    // An out-of-range channel value or an unsupported bit count gives 0 rather than an error.
    if (c > 255 || (bits != 5 && bits != 6))
        return 0;
    const ChannelTables& t = Tables();
    return bits == 5 ? t.five[fullRange ? 1 : 0][c] : t.six[fullRange ? 1 : 0][c];
}

bool IsGameBitmap(const unsigned char* data, size_t size)
{
    static const unsigned char bm[2] = {'B', 'M'};
    // Anything that starts like a PNG or a BMP is not called a game bitmap here, even though
    // ImportPicture may still take a "BM" game bitmap.
    if (StartsWith(data, size, kPngSignature, sizeof kPngSignature) || StartsWith(data, size, bm, 2))
        return false;
    return GameBitmapFits(data, size, false);
}

ImportResult ImportPicture(const unsigned char* data, size_t size, const ImportOptions& options, ImportedPicture& out,
                           std::string& reason)
{
    // The result and reason are reset first, so a failure never leaves a previous picture behind.
    out = ImportedPicture();
    reason.clear();
    static const unsigned char bm[2] = {'B', 'M'};
    if (StartsWith(data, size, kPngSignature, sizeof kPngSignature))
        return ImportPng(data, size, options, out, reason);
    if (StartsWith(data, size, bm, 2)) {
        ImportResult r = ImportBmp(data, size, options, out, reason);
        // A game bitmap whose unexamined first bytes happen to read "BM" still goes in,
        // when its header accounts for every byte of it.
        if (r == ImportResult::Ok || r == ImportResult::TooLarge || !GameBitmapFits(data, size, true) ||
            LoadU16(data + 4) == 0 || LoadU16(data + 6) == 0)
            return r;
        out = ImportedPicture();
        reason.clear();
    } else if (!GameBitmapFits(data, size, false)) {
        reason = "not a BMP, PNG or game bitmap";
        return ImportResult::NotAPicture;
    }
    try {
        // A game bitmap is taken as it stands, header and padding included, with no conversion.
        out.bitmap.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        reason = "not enough memory";
        return ImportResult::NoMemory;
    }
    out.source = PictureSource::GameBitmap;
    out.height = LoadU16(data + 4);
    out.width = LoadU16(data + 6);
    return ImportResult::Ok;
}
