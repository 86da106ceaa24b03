// SPDX-License-Identifier: GPL-2.0-or-later
// BMP and PNG files back into game bitmaps: exact round trips, the kinds of file taken, and refusals.
#include <cstdint>
#include <string>
#include <vector>

#include <spng.h>

#include <gtest/gtest.h>

#include "codec/bitmap.h"
#include "codec/pictureimport.h"
#include "format/vskformat.h"
#include "tests/support/vskwriter.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Unlike the other file's sweep, red here changes along the row as well as down the columns.
uint16_t Sweep(unsigned r, unsigned x)
{
    return uint16_t((r * 5 + x) % 32 << 11 | ((x * 3 + r) % 64) << 5 | (x + 7 * r) % 32);
}

// A game bitmap whose unexamined bytes (the first 4 and any row padding) are distinctive.
Bytes MarkedGameBitmap(unsigned width, unsigned height)
{
    // The first four header bytes get fixed values. For odd widths, the two bytes after each row's
    // pixels are also set, the first varying by row so that a shifted row shows.
    Bytes b = MakeGameBitmap(uint16_t(width), uint16_t(height), Sweep);
    b[0] = 0xDE, b[1] = 0xAD, b[2] = 0xBE, b[3] = 0xEF;
    const uint64_t rowLength = GameBitmapRowLength(width);
    if (width & 1) {
        for (unsigned r = 0; r < height; ++r) {
            b[8 + r * rowLength + 2 * width] = uint8_t(0xA0 + r);
            b[8 + r * rowLength + 2 * width + 1] = 0x5A;
        }
    }
    return b;
}

// Width is read at offset 6 and height at 4 of the game header; the rows start at 8.
Bytes Extract(const Bytes& game, PictureFormat format, bool fullRange)
{
    Bytes file;
    PictureOptions o;
    o.format = format;
    o.fullRange = fullRange;
    BitmapResult r = ConvertGameBitmap(
        LoadU16(game.data() + 6), LoadU16(game.data() + 4), game.data() + 8,
        [&](const unsigned char* data, size_t length) {
            file.insert(file.end(), data, data + length);
            return true;
        },
        o);
    EXPECT_EQ(r, BitmapResult::Ok);
    return file;
}

// When `original` is given, its bytes are pointed to, not held, for the call; the import then
// keeps that bitmap's unexamined bytes.
ImportResult Import(const Bytes& file, ImportedPicture& out, std::string& reason, bool fullRange = false,
                    const Bytes* original = nullptr)
{
    ImportOptions o;
    o.fullRange = fullRange;
    if (original) {
        o.original = original->data();
        o.originalSize = original->size();
    }
    return ImportPicture(file.data(), file.size(), o, out, reason);
}

// Little-endian, low byte first.
void Put16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void Put32(Bytes& b, uint32_t v)
{
    Put16(b, uint16_t(v));
    Put16(b, uint16_t(v >> 16));
}

struct Rgba {
    unsigned char r, g, b, a;
};

// A BMP of 2x2 pixels (top row first in `px`) with the given header length, bits and
// compression; masks are written after a 40-byte header or inside a longer one.
Bytes SmallBmp(const Rgba px[4], uint32_t infoSize, unsigned bpp, uint32_t compression, bool topDown,
               const std::vector<uint32_t>& masks = {})
{
    const unsigned width = 2, height = 2;
    // Rows are padded to whole 4-byte words; for 2 pixels both 24 and 32 bits give 8 bytes.
    const uint32_t stride = (width * bpp + 31) / 32 * 4;
    // With a 40-byte header, masks follow it and move the pixels. With a longer header, they are
    // written just after its first 40 bytes, inside it.
    const uint32_t maskBytes = infoSize == 40 ? uint32_t(masks.size()) * 4 : 0;
    // For example, 40 + 3 masks gives 14 + 40 + 12 = 66; a 108-byte header gives 122.
    const uint32_t offset = 14 + infoSize + maskBytes;
    Bytes b = {'B', 'M'};
    Put32(b, offset + height * stride);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, infoSize);
    Put32(b, width);
    // A negative height marks a top-down BMP.
    Put32(b, topDown ? uint32_t(-int32_t(height)) : height);
    Put16(b, 1);
    Put16(b, uint16_t(bpp));
    Put32(b, compression);
    Put32(b, height * stride);
    // The resolution and colour-count fields, left zero.
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    for (uint32_t m : masks)
        Put32(b, m);
    // Zero-fills the rest of the header up to the pixel offset.
    b.resize(offset, 0);
    for (unsigned r = 0; r < height; ++r) {
        // Bottom-up files store the last picture row first.
        unsigned row = topDown ? r : height - 1 - r;
        for (unsigned x = 0; x < width; ++x) {
            const Rgba& p = px[row * width + x];
            if (bpp == 24) {
                b.insert(b.end(), {p.b, p.g, p.r});
            } else if (compression == 0) {
                b.insert(b.end(), {p.b, p.g, p.r, p.a});
            } else {
                // Red in the low byte, so that the masks are read rather than assumed.
                b.insert(b.end(), {p.r, p.g, p.b, p.a});
            }
        }
        // Zero padding up to the row's stride.
        b.resize(offset + (r + 1) * stride, 0);
    }
    return b;
}

// A PNG of the given colour type and depth around `raw` (rows as the PNG holds them).
Bytes EncodePng(unsigned width, unsigned height, uint8_t colourType, uint8_t depth, const Bytes& raw,
                bool withTrns = false)
{
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.color_type = colourType;
    ihdr.bit_depth = depth;
    spng_set_ihdr(ctx, &ihdr);
    if (withTrns) {
        spng_trns trns{};
        // A tRNS chunk naming black as the transparent colour.
        trns.red = trns.green = trns.blue = 0;
        spng_set_trns(ctx, &trns);
    }
    Bytes out;
    if (spng_encode_image(ctx, raw.data(), raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
        size_t length = 0;
        int error = 0;
        void* png = spng_get_png_buffer(ctx, &length, &error);
        if (png) {
            const unsigned char* p = static_cast<const unsigned char*>(png);
            out.assign(p, p + length);
            // The buffer from spng_get_png_buffer belongs to the caller and is released with free.
            free(png);
        }
    }
    spng_ctx_free(ctx);
    return out;
}

// The pixels of an imported game bitmap, top row first.
std::vector<uint16_t> Pixels(const Bytes& game)
{
    std::vector<uint16_t> px;
    unsigned height = LoadU16(game.data() + 4), width = LoadU16(game.data() + 6);
    for (unsigned r = 0; r < height; ++r)
        for (unsigned x = 0; x < width; ++x)
            px.push_back(LoadU16(game.data() + 8 + r * GameBitmapRowLength(width) + 2 * x));
    return px;
}

// Every size and format, both ranges. Imported in place of its source, the file must give back the
// game bitmap byte for byte, marked header and padding included. Imported as new, it must give the
// same pixels and size with zeroed header bytes. Empty sizes are tried only as BMP.
TEST(PictureImportTest, ExtractedPicturesComeBackExactly)
{
    struct Size {
        unsigned width, height;
    } sizes[] = {{1, 1}, {3, 2}, {4, 3}, {5, 4}, {33, 17}, {64, 1}, {1, 40}, {0, 0}, {7, 0}};
    for (const Size& s : sizes) {
        const Bytes game = MarkedGameBitmap(s.width, s.height);
        for (PictureFormat format : {PictureFormat::Bmp, PictureFormat::Png}) {
            if (!PictureFits(s.width, s.height, format))
                continue;   // an empty picture has no PNG to come back from
            for (bool fullRange : {false, true}) {
                SCOPED_TRACE(testing::Message() << s.width << "x" << s.height
                                                << (format == PictureFormat::Png ? " png" : " bmp")
                                                << (fullRange ? " full range" : ""));
                const Bytes file = Extract(game, format, fullRange);
                ImportedPicture in;
                std::string reason;
                // In place of the picture it came from: every byte as it was.
                ASSERT_EQ(Import(file, in, reason, fullRange, &game), ImportResult::Ok) << reason;
                EXPECT_EQ(in.bitmap, game);
                EXPECT_EQ(in.source, format == PictureFormat::Png ? PictureSource::Png : PictureSource::Bmp);
                EXPECT_FALSE(in.alphaDropped);
                // As a new picture: the same pixels, the unexamined bytes zero.
                ASSERT_EQ(Import(file, in, reason, fullRange), ImportResult::Ok) << reason;
                EXPECT_EQ(Pixels(in.bitmap), Pixels(game));
                EXPECT_EQ(in.bitmap.size(), game.size());
                EXPECT_EQ(LoadU32(in.bitmap.data()), 0u);
            }
        }
    }
}

// The original is 3x2 and the file 3x3. The first four bytes come from the original, but the
// height is the file's 3. The two padding bytes after row 0's six pixel bytes are zero, not the
// original's marks.
TEST(PictureImportTest, ChangedSizeKeepsTheHeaderBytesButNotThePadding)
{
    const Bytes original = MarkedGameBitmap(3, 2);
    const Bytes file = Extract(MarkedGameBitmap(3, 3), PictureFormat::Bmp, false);
    ImportedPicture in;
    std::string reason;
    ASSERT_EQ(Import(file, in, reason, false, &original), ImportResult::Ok) << reason;
    EXPECT_EQ(LoadU32(in.bitmap.data()), LoadU32(original.data()));
    EXPECT_EQ(LoadU16(in.bitmap.data() + 4), 3);
    EXPECT_EQ(in.bitmap[8 + 6], 0);
    EXPECT_EQ(in.bitmap[8 + 7], 0);
}

// Plain: a 5-bit value v stands for v << 3, so 3 goes to 0 and 5 to 8, that is 1. 130 lies midway
// between 128 (32) and 132 (33), and the tie goes to 32. Full range: 132 and 130 are exactly 16
// and 32 widened.
TEST(PictureImportTest, EachChannelTakesItsNearestValue)
{
    struct Case {
        unsigned c, bits;
        bool fullRange;
        unsigned expect;
    } cases[] = {
        {0, 5, false, 0},   {3, 5, false, 0},    {5, 5, false, 1},     {248, 5, false, 31}, {255, 5, false, 31},
        {252, 6, false, 63}, {255, 6, false, 63}, {130, 6, false, 32}, {131, 6, false, 33},
        // Full range: 31 widens to 255 and 30 to 247.
        {255, 5, true, 31}, {252, 5, true, 31},   {249, 5, true, 30},  {132, 5, true, 16}, {130, 6, true, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestChannel(c.c, c.bits, c.fullRange), c.expect)
            << c.c << " to " << c.bits << " bits" << (c.fullRange ? " full range" : "");
}

TEST(PictureImportTest, BmpKindsReadTheSamePixels)
{
    // The last pixel reads back as 0x0821: red 8 >> 3 = 1, green 4 >> 2 = 1, blue 1.
    const Rgba px[4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {8, 4, 8, 255}};
    const std::vector<uint16_t> expect = {0xF800, 0x07E0, 0x001F, 0x0821};
    // Red is in the low byte, matching how SmallBmp stores pixels when compression is not 0.
    const std::vector<uint32_t> rgbMasks = {0x000000FF, 0x0000FF00, 0x00FF0000};
    const std::vector<uint32_t> rgbaMasks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    struct Case {
        const char* what;
        Bytes file;
        bool alpha;
    } cases[] = {
        {"24-bit bottom-up", SmallBmp(px, 40, 24, 0, false), false},
        {"24-bit top-down", SmallBmp(px, 40, 24, 0, true), false},
        {"32-bit, fourth byte unused", SmallBmp(px, 40, 32, 0, false), false},
        {"32-bit masks after the header", SmallBmp(px, 40, 32, 3, false, rgbMasks), false},
        {"32-bit masks and alpha after the header", SmallBmp(px, 40, 32, 6, true, rgbaMasks), true},
        {"V4 header with alpha mask", SmallBmp(px, 108, 32, 3, false, rgbaMasks), true},
        {"V5 header, top-down", SmallBmp(px, 124, 32, 3, true, rgbaMasks), true},
        {"V5 header, 24-bit", SmallBmp(px, 124, 24, 0, false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportedPicture in;
        std::string reason;
        ASSERT_EQ(Import(c.file, in, reason), ImportResult::Ok) << reason;
        EXPECT_EQ(Pixels(in.bitmap), expect);
        EXPECT_EQ(in.alphaDropped, c.alpha);
        EXPECT_EQ(in.width, 2u);
        EXPECT_EQ(in.height, 2u);
    }
}

// Only the alpha and tRNS cases report alpha as dropped. 16-bit samples land where their 8-bit
// value would, so blue 0x0808 gives 1 and the pixel 0xF801.
TEST(PictureImportTest, PngKindsReadTheSamePixels)
{
    struct Case {
        const char* what;
        Bytes file;
        std::vector<uint16_t> expect;
        bool alpha;
    } cases[] = {
        {"RGB", EncodePng(2, 1, SPNG_COLOR_TYPE_TRUECOLOR, 8, {255, 0, 0, 8, 4, 8}), {0xF800, 0x0821}, false},
        {"RGBA", EncodePng(2, 1, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, {255, 0, 0, 0, 0, 255, 0, 9}), {0xF800, 0x07E0},
         true},
        {"RGB with a transparent colour", EncodePng(1, 1, SPNG_COLOR_TYPE_TRUECOLOR, 8, {0, 0, 255}, true), {0x001F},
         true},
        {"grey", EncodePng(2, 1, SPNG_COLOR_TYPE_GRAYSCALE, 8, {0, 255}), {0x0000, 0xFFFF}, false},
        {"16-bit RGB", EncodePng(1, 1, SPNG_COLOR_TYPE_TRUECOLOR, 16, {0xFF, 0xFF, 0x00, 0x00, 0x08, 0x08}),
         {0xF801}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.empty());
        ImportedPicture in;
        std::string reason;
        ASSERT_EQ(Import(c.file, in, reason), ImportResult::Ok) << reason;
        EXPECT_EQ(Pixels(in.bitmap), c.expect);
        EXPECT_EQ(in.alphaDropped, c.alpha);
    }
}

// A file that reads as a game bitmap is taken as it is, trailing byte included, and never gets the
// original's header bytes, which differ here in byte 0.
TEST(PictureImportTest, GameBitmapsGoInAsTheyAre)
{
    Bytes game = MarkedGameBitmap(3, 2);
    game.push_back(0x77);   // bytes past the rows stay too
    Bytes bm = MarkedGameBitmap(3, 2);
    bm[0] = 'B', bm[1] = 'M';   // unexamined bytes that happen to read as a BMP signature
    for (const Bytes* file : {&game, &bm}) {
        ImportedPicture in;
        std::string reason;
        Bytes other = MarkedGameBitmap(3, 2);
        other[0] = 0x11;
        ASSERT_EQ(Import(*file, in, reason, false, &other), ImportResult::Ok) << reason;
        EXPECT_EQ(in.source, PictureSource::GameBitmap);
        EXPECT_EQ(in.bitmap, *file);
    }
    // IsGameBitmap turns down the 'BM' copy, yet the import above still takes that copy as a game
    // bitmap.
    EXPECT_TRUE(IsGameBitmap(game.data(), game.size()));
    EXPECT_FALSE(IsGameBitmap(bm.data(), bm.size()));
}

// Each bad file must be refused with the expected result and a reason containing the given words.
TEST(PictureImportTest, BadPicturesAreRefusedWithTheirReason)
{
    const Rgba px[4] = {};
    const Bytes bmp = SmallBmp(px, 40, 24, 0, false);
    // 4x4 truecolour at 8 bits needs 48 raw bytes.
    const Bytes png = EncodePng(4, 4, SPNG_COLOR_TYPE_TRUECOLOR, 8, Bytes(48, 0x40));
    // Both helpers change a copy. The BMP offsets follow SmallBmp's writes: 10 pixel offset, 14
    // header length, 18 width, 22 height, 28 bits, 30 compression. PNG width starts at 16 and the
    // bit depth is at 24.
    auto with = [](Bytes b, size_t at, std::vector<unsigned char> bytes) {
        for (size_t i = 0; i < bytes.size(); ++i)
            b[at + i] = bytes[i];
        return b;
    };
    auto cut = [](Bytes b, size_t length) {
        b.resize(length);
        return b;
    };
    struct Case {
        const char* what;
        Bytes file;
        ImportResult expect;
        const char* words;
    } cases[] = {
        {"nothing", {}, ImportResult::NotAPicture, "not a BMP"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, ImportResult::NotAPicture, "not a BMP"},
        {"BMP cut in its header", cut(bmp, 30), ImportResult::Damaged, "cut short"},
        {"BMP cut in its pixels", cut(bmp, bmp.size() - 1), ImportResult::Damaged, "cut short"},
        {"BMP 70000 pixels wide", with(bmp, 18, {0x70, 0x11, 0x01, 0x00}), ImportResult::TooLarge, "70000x2"},
        {"BMP 2^31-1 pixels high", with(bmp, 22, {0xFF, 0xFF, 0xFF, 0x7F}), ImportResult::TooLarge, "65535x65535"},
        {"BMP of 65535x65535 pixels", with(bmp, 18, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0}), ImportResult::TooLarge,
         "MiB"},
        {"BMP of a negative width", with(bmp, 18, {0xFE, 0xFF, 0xFF, 0xFF}), ImportResult::Damaged, "-2x2"},
        {"BMP of 8 bits a pixel", with(bmp, 28, {8}), ImportResult::Unsupported, "8 bits"},
        {"run-length BMP", with(bmp, 30, {1}), ImportResult::Unsupported, "compress"},
        {"OS/2 BMP", with(bmp, 14, {12}), ImportResult::Unsupported, "OS/2"},
        {"BMP pixels outside the file", with(bmp, 10, {0xFF, 0xFF, 0, 0}), ImportResult::Damaged, "outside"},
        {"PNG cut in its pixels", cut(png, png.size() - 20), ImportResult::Damaged, "PNG"},
        {"PNG cut in its header", cut(png, 20), ImportResult::Damaged, "PNG"},
        {"PNG 100000 pixels wide", with(png, 16, {0, 1, 0x86, 0xA0}), ImportResult::TooLarge, "100000x4"},
        {"PNG of 65535x65535 pixels", with(png, 16, {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}), ImportResult::TooLarge,
         "MiB"},
        {"PNG with a damaged header", with(png, 24, {3}), ImportResult::Damaged, "PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportedPicture in;
        std::string reason;
        EXPECT_EQ(Import(c.file, in, reason), c.expect);
        EXPECT_NE(reason.find(c.words), std::string::npos) << reason;
    }
}

} // namespace
