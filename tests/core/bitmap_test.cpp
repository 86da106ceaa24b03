// SPDX-License-Identifier: GPL-2.0-or-later
// Game bitmaps converted to BMP files, byte for byte.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/vskformat.h"
#include "archive_fixtures.h"
#include "decode/decompressor.h"
#include "testutil.h"

namespace {

// A game bitmap's pixel rows (without its 8-byte header): row r, pixel x is pixel(r, x);
// the pad bytes of odd widths are 0xEE so that a converter reading them shows.
std::vector<unsigned char> GameRows(unsigned width, unsigned height, uint16_t (*pixel)(unsigned, unsigned))
{
    // Each game row holds 2 bytes per pixel, rounded up to a multiple of 4 by adding 3 and
    // clearing the low two bits: width 3 gives 6, then 8; width 5 gives 10, then 12.
    unsigned rowLength = (2 * width + 3) & ~3u;
    // The whole buffer starts as 0xEE and only the pixel bytes are overwritten, so every row's pad
    // bytes keep that value.
    std::vector<unsigned char> rows(size_t(rowLength) * height, 0xEE);
    for (unsigned r = 0; r < height; ++r)
        for (unsigned x = 0; x < width; ++x)
            StoreU16(&rows[size_t(r) * rowLength + 2 * x], pixel(r, x));
    return rows;
}

// The product is cut to 16 bits by the cast, so each row and column gets its own value; r=0, x=0
// gives 1 * 0x0841 = 0x0841.
uint16_t Distinct(unsigned r, unsigned x)
{
    return uint16_t((r * 37 + x * 11 + 1) * 0x0841);
}

// Each RGB565 channel is shifted to the top of its byte and the low bits stay zero: white 0xFFFF
// becomes 0xF8FCF8, not 0xFFFFFF. For 0x0821, red 1, green 1 and blue 1 become 0x08, 0x04 and
// 0x08, giving 0x00080408.
TEST(BitmapTest, ConvertsRgb565WithoutStretching)
{
    CDecompressor d(nullptr);
    struct Case {
        uint16_t in;
        uint32_t out;
    } cases[] = {
        {0xFFFF, 0x00F8FCF8}, {0xF800, 0x00F80000}, {0x07E0, 0x0000FC00},
        {0x001F, 0x000000F8}, {0x0000, 0}, {0x0821, 0x00080408},
    };
    // The input is printed in hex when a case fails, so the failing colour can be read at once.
    for (const Case& c : cases)
        EXPECT_EQ(d.convert16to24(c.in), c.out) << std::hex << c.in;
}

TEST(BitmapTest, WritesThreeByTwoByteForByte)
{
    TempDir dir;
    CDecompressor d(nullptr);
    // Top row red, green, blue; bottom row white, black, grey.
    const uint16_t top[] = {0xF800, 0x07E0, 0x001F};
    const uint16_t bottom[] = {0xFFFF, 0x0000, 0x8410};
    // There are two game rows of 8 bytes each (3 pixels × 2 bytes = 6, padded to 8), so the bottom
    // row starts at byte 8.
    std::vector<unsigned char> rows(16, 0xEE);
    for (int x = 0; x < 3; ++x) {
        StoreU16(&rows[2 * x], top[x]);
        StoreU16(&rows[8 + 2 * x], bottom[x]);
    }
    std::string path = dir.file("pic.bmp");
    std::string out = CaptureOut([&] { EXPECT_EQ(d.writeBitmap(path.c_str(), 3, 2, rows.data()), 0); });
    EXPECT_EQ(out, "Writing " + path + " w: 3 h: 2\nDone!\n");

    // The 54-byte header states a file size of 78 (54 + 2 lines × 12, since 9 bytes pad to 12),
    // pixel data at 54, a 40-byte info header, 24 bits per pixel and an image size of 24. Grey
    // 0x8410 becomes 0x80 in each channel.
    const std::vector<unsigned char> expected = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        // bottom picture row first: the game bitmap's last row
        0xF8, 0xFC, 0xF8, 0, 0, 0, 0x80, 0x80, 0x80, 0, 0, 0,
        // then its first row, blue-green-red per pixel
        0, 0, 0xF8, 0, 0xFC, 0, 0xF8, 0, 0, 0, 0, 0,
    };
    EXPECT_EQ(ReadAll(path), expected);
}

TEST(BitmapTest, RowLengthsAndSizesFollowWidth)
{
    TempDir dir;
    CDecompressor d(nullptr);
    struct Case {
        unsigned width, height;
    } cases[] = {{1, 3}, {2, 2}, {3, 1}, {4, 2}, {5, 3}, {0, 5}, {7, 0}, {0, 0}, {641, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        std::vector<unsigned char> rows = GameRows(c.width, c.height, Distinct);
        rows.push_back(0);   // never empty, so data() is a valid pointer
        std::string path = dir.file("out.bmp");
        CaptureOut([&] { EXPECT_EQ(d.writeBitmap(path.c_str(), c.width, c.height, rows.data()), 0); });
        std::vector<unsigned char> bmp = ReadAll(path);
        // A BMP line holds 3 bytes per pixel, rounded up to 4: width 5 gives 15, then 16.
        uint32_t stride = (3 * c.width + 3) & ~3u;
        uint32_t image = stride * c.height;
        // Checking the size with ASSERT first keeps the indexed reads below inside the file.
        ASSERT_EQ(bmp.size(), 54u + image);
        // Bytes 2, 18, 22 and 34 hold the BMP header's file size, width, height and image size,
        // each stored little-endian.
        EXPECT_EQ(LoadU32(&bmp[2]), 54u + image);
        EXPECT_EQ(LoadU32(&bmp[18]), c.width);
        EXPECT_EQ(LoadU32(&bmp[22]), c.height);
        EXPECT_EQ(LoadU32(&bmp[34]), image);
        unsigned rowLength = (2 * c.width + 3) & ~3u;
        for (unsigned r = 0; r < c.height; ++r) {
            // BMP lines run bottom-up, so game row r is found at BMP line height - 1 - r.
            const unsigned char* line = &bmp[54 + size_t(c.height - 1 - r) * stride];
            for (unsigned x = 0; x < c.width; ++x) {
                // The expected colour comes from convert16to24 itself, whose values the first test
                // fixes.
                uint32_t want = d.convert16to24(LoadU16(&rows[size_t(r) * rowLength + 2 * x]));
                // The three bytes are stored blue, green, red, so read little-endian they rebuild
                // the 0x00RRGGBB value.
                ASSERT_EQ(line[3 * x] | line[3 * x + 1] << 8 | line[3 * x + 2] << 16, int(want)) << r << "," << x;
            }
            // Bytes from 3 × width up to the stride must be zero, so the game rows' 0xEE pad bytes
            // must never reach the output.
            for (unsigned p = 3 * c.width; p < stride; ++p)
                ASSERT_EQ(line[p], 0) << "padding of row " << r;
        }
    }
}

TEST(BitmapTest, ReplacesExistingFileAndReportsUncreatable)
{
    TempDir dir;
    CDecompressor d(nullptr);
    std::string path = dir.file("old.bmp");
    // The old file is 500 bytes; a 1×1 BMP is 54 + 4 = 58 bytes, so a size of 58 shows the file
    // was truncated rather than written over in place.
    ASSERT_TRUE(WriteBytes(path, std::vector<unsigned char>(500, 'x')));
    // A width-1 game row is 4 bytes: the pixel 0xFFFF and two pad bytes.
    const unsigned char px[4] = {0xFF, 0xFF, 0, 0};
    CaptureOut([&] { EXPECT_EQ(d.writeBitmap(path.c_str(), 1, 1, px), 0); });
    EXPECT_EQ(ReadAll(path).size(), 58u);

    std::string bad = dir.file("no/such/folder.bmp");
    std::string out = CaptureOut([&] { EXPECT_EQ(d.writeBitmap(bad.c_str(), 1, 1, px), DECODE_WRITE_FAILED); });
    // When the file cannot be created, the "Writing" line is printed but "Done!" is not.
    EXPECT_EQ(out, "Writing " + bad + " w: 1 h: 1\n");
    EXPECT_FALSE(FileExists(bad));
}

TEST(BitmapTest, FullDiskIsAWriteFailure)
{
    // The test is skipped where /dev/full does not exist.
    if (!FileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    CDecompressor d(nullptr);
    // A 300×300 picture writes 54 + 900 × 300 bytes, so the failure should show while the rows are
    // being written.
    std::vector<unsigned char> rows = GameRows(300, 300, Distinct);
    std::string out = CaptureOut([&] { EXPECT_EQ(d.writeBitmap("/dev/full", 300, 300, rows.data()), DECODE_WRITE_FAILED); });
    EXPECT_EQ(out.find("Done!"), std::string::npos);
    // A small picture fits stdio's buffer: the failure shows only when the file is closed.
    CaptureOut([&] { EXPECT_EQ(d.writeBitmap("/dev/full", 1, 1, rows.data()), DECODE_WRITE_FAILED); });
}

} // namespace
