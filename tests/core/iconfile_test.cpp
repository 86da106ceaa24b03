// SPDX-License-Identifier: GPL-2.0-or-later
// Icon and cursor files read into their images, and the reasons damaged ones give.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/iconfile.h"
#include "icon_fixtures.h"

namespace {

// Packs a pixel as 0xRRGGBBAA from the image's RGBA bytes, with row 0 at the top.
uint32_t Rgba(const IconImage& image, unsigned x, unsigned y)
{
    const unsigned char* p = &image.rgba[(size_t(y) * image.width + x) * 4];
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool Read(const std::vector<unsigned char>& bytes, IconFile& file, std::string& reason)
{
    return ReadIconFile(bytes.data(), bytes.size(), file, reason);
}

} // namespace

TEST(IconFileTest, CursorImagesWithTheirHotSpotsAndMasks)
{
    // 1 bit, 3 wide (rows padded to 4 bytes), with a mask; 32 bits with its own alpha.
    std::vector<unsigned char> mono =
        MakeIconDib(3, 2, 1, [](unsigned x, unsigned y) { return (x + y) % 2; },
                    [](unsigned x, unsigned y) { return x == 2 && y == 1; }, {0x00000000, 0x00FFFFFF});
    // Alpha 0x80, with x and y added into the low byte: (1, 1) gives 0x80102030 + 1 + 16 =
    // 0x80102041.
    std::vector<unsigned char> argb = MakeIconDib(
        2, 2, 32, [](unsigned x, unsigned y) { return 0x80102030u + x + 16 * y; }, [](unsigned, unsigned) { return true; });
    IconFile file;
    std::string reason;
    ASSERT_TRUE(Read(MakeIconFile(true, {{mono, 1, 0}, {argb, 0, 1}}), file, reason)) << reason;
    EXPECT_TRUE(file.cursor);
    ASSERT_EQ(file.images.size(), 2u);

    const IconImage& a = file.images[0];
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.width, 3u);
    EXPECT_EQ(a.height, 2u);
    EXPECT_EQ(a.bitCount, 1u);
    EXPECT_EQ(a.hotX, 1u);
    EXPECT_EQ(a.hotY, 0u);
    // Palette index 0 is black, given full alpha because the pixel is unmasked.
    EXPECT_EQ(Rgba(a, 0, 0), 0x000000FFu);  // top row first, though stored bottom up
    EXPECT_EQ(Rgba(a, 1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Rgba(a, 0, 1), 0xFFFFFFFFu);
    // Pixel (2, 1) has index (2 + 1) % 2 = 1, so it stays white but gets alpha 0.
    EXPECT_EQ(Rgba(a, 2, 1), 0xFFFFFF00u);  // masked out

    const IconImage& b = file.images[1];
    EXPECT_EQ(b.hotX, 0u);
    EXPECT_EQ(b.hotY, 1u);
    // Its alpha wins over the all-set mask.
    EXPECT_EQ(Rgba(b, 0, 0), 0x10203080u);
    EXPECT_EQ(Rgba(b, 1, 1), 0x10204180u);
}

TEST(IconFileTest, PalettesTrueColourAndPngImages)
{
    // Sixteen greys, entry i being i * 0x111111.
    const std::vector<uint32_t> grey16 = [] {
        std::vector<uint32_t> p;
        for (uint32_t i = 0; i < 16; ++i)
            p.push_back(i * 0x111111);
        return p;
    }();
    auto none = [](unsigned, unsigned) { return false; };
    // Indices 5, 10 and 15 give the greys 0x555555, 0xAAAAAA and 0xFFFFFF.
    std::vector<unsigned char> four = MakeIconDib(3, 1, 4, [](unsigned x, unsigned) { return 5 + 5 * x; }, none, grey16);
    std::vector<unsigned char> eight =
        MakeIconDib(2, 1, 8, [](unsigned x, unsigned) { return x; }, none, {0x00ABCDEF, 0x00123456});
    // Row 0 is red and row 1 is blue; row 1 is masked, so its alpha comes out 0.
    std::vector<unsigned char> rgb =
        MakeIconDib(1, 2, 24, [](unsigned, unsigned y) { return y ? 0x000000FFu : 0x00FF0000u; },
                    [](unsigned, unsigned y) { return y == 1; });
    // Alpha bytes all zero: the mask decides.
    std::vector<unsigned char> flat =
        MakeIconDib(2, 1, 32, [](unsigned, unsigned) { return 0x00445566u; }, [](unsigned x, unsigned) { return x == 0; });
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0,    0,   1,   0,   0,    0,    0,    48,   8, 6, 0, 0,  0};
    IconFile file;
    std::string reason;
    ASSERT_TRUE(Read(MakeIconFile(false, {{four}, {eight}, {rgb}, {flat}, {png}}), file, reason)) << reason;
    EXPECT_FALSE(file.cursor);
    ASSERT_EQ(file.images.size(), 5u);
    for (const IconImage& image : file.images)
        EXPECT_EQ(image.error, "");
    EXPECT_EQ(Rgba(file.images[0], 0, 0), 0x555555FFu);
    EXPECT_EQ(Rgba(file.images[0], 1, 0), 0xAAAAAAFFu);
    EXPECT_EQ(Rgba(file.images[0], 2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Rgba(file.images[1], 0, 0), 0xABCDEFFFu);
    EXPECT_EQ(Rgba(file.images[1], 1, 0), 0x123456FFu);
    EXPECT_EQ(Rgba(file.images[2], 0, 0), 0xFF0000FFu);
    EXPECT_EQ(Rgba(file.images[2], 0, 1), 0x0000FF00u);
    // In the flat image, x = 0 is masked and gets alpha 0, while x = 1 gets 0xFF.
    EXPECT_EQ(Rgba(file.images[3], 0, 0), 0x44556600u);
    EXPECT_EQ(Rgba(file.images[3], 1, 0), 0x445566FFu);
    const IconImage& p = file.images[4];
    EXPECT_TRUE(p.isPng);
    EXPECT_EQ(p.width, 256u);
    EXPECT_EQ(p.height, 48u);
    // The PNG image is kept as its own bytes, unchanged, with the reported size taken from them.
    EXPECT_EQ(p.png, png);
}

TEST(IconFileTest, DamagedFilesSayWhy)
{
    auto none = [](unsigned, unsigned) { return false; };
    // One 2 by 2 image at 24 bits: 40 header bytes plus 2 rows of 8 pixel bytes and 4 mask bytes
    // make 64, so with the 22 bytes before it the file holds 86.
    const std::vector<unsigned char> good = MakeIconFile(false, {{MakeIconDib(2, 2, 24, [](unsigned, unsigned) { return 7u; }, none)}});
    auto changed = [&](const std::function<void(std::vector<unsigned char>&)>& edit) {
        std::vector<unsigned char> v = good;
        edit(v);
        return v;
    };
    // The 6-byte header plus one 16-byte directory entry.
    const size_t dib = 22;  // where the only image starts
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* fileReason;   // the whole file is refused with this reason
        const char* imageReason;  // else the image is, with this one
    };
    // Bytes 14 and 18 are the entry's size and offset fields; a stored height of 8 means 4 rows,
    // needing 40 + 4 * 8 = 72 bytes; a size of 60 holds the 56 header and pixel bytes but only
    // part of the 8 mask bytes.
    const Case cases[] = {
        {"too short", {0, 0, 1}, "it holds only 3 bytes, too few for an icon header", ""},
        {"not an icon", changed([](auto& v) { v[2] = 7; }), "it does not start with an icon or cursor header", ""},
        {"animated", {'R', 'I', 'F', 'F', 9, 0, 0, 0, 'A', 'C', 'O', 'N'}, "it is an animated cursor, which is not shown", ""},
        {"no images", changed([](auto& v) { v[4] = 0; }), "its header lists no images", ""},
        {"directory cut", changed([](auto& v) { v[4] = 9; }),
         "its header lists 9 images but the file ends inside their directory", ""},
        {"image outside", changed([](auto& v) { StoreU32(&v[18], 4000); }), nullptr,
         "its data (64 bytes at offset 4000) lies outside the file of 86 bytes"},
        {"image longer than the file", changed([](auto& v) { StoreU32(&v[14], 65); }), nullptr,
         "its data (65 bytes at offset 22) lies outside the file of 86 bytes"},
        {"header cut", changed([](auto& v) { StoreU32(&v[14], 30); }), nullptr, "its bitmap header is cut off (30 bytes)"},
        {"header size", changed([](auto& v) { StoreU32(&v[dib], 12); }), nullptr, "its bitmap header size 12 is not valid"},
        {"depth", changed([](auto& v) { StoreU16(&v[dib + 14], 7); }), nullptr,
         "its bitmap has 7 bits per pixel, which no icon uses"},
        {"compressed", changed([](auto& v) { StoreU32(&v[dib + 16], 1); }), nullptr,
         "its bitmap is compressed (method 1), which is not shown"},
        {"huge", changed([](auto& v) { StoreU32(&v[dib + 4], 100000); }), nullptr,
         "its bitmap size 100000 x 2 is out of range"},
        {"palette", changed([](auto& v) { StoreU16(&v[dib + 14], 8), StoreU32(&v[dib + 32], 300); }), nullptr,
         "its palette claims 300 colours"},
        {"pixels cut", changed([](auto& v) { StoreU32(&v[dib + 8], 8); }), nullptr,
         "its pixels need 72 bytes but the image holds 64"},
        {"mask cut", changed([](auto& v) { StoreU32(&v[14], 60); }), nullptr, "its transparency mask is cut off"},
    };
    // File-level reasons make the whole read fail; image-level ones still succeed, leaving the one
    // image with its reason and no pixels.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IconFile file;
        std::string reason;
        bool ok = Read(c.bytes, file, reason);
        if (c.fileReason) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(reason, c.fileReason);
            continue;
        }
        ASSERT_TRUE(ok) << reason;
        ASSERT_EQ(file.images.size(), 1u);
        EXPECT_EQ(file.images[0].error, c.imageReason);
        EXPECT_TRUE(file.images[0].rgba.empty());
    }

    // A damaged image leaves the others readable.
    const std::vector<unsigned char> image(good.begin() + dib, good.end());
    std::vector<unsigned char> two = MakeIconFile(true, {{image}, {image}});
    // Sets the second entry's offset field far past the end, so only that image fails.
    StoreU32(&two[6 + 16 + 12], 9999);
    IconFile file;
    std::string reason;
    ASSERT_TRUE(Read(two, file, reason));
    EXPECT_EQ(file.images[0].error, "");
    EXPECT_FALSE(file.images[1].error.empty());
}
