// SPDX-License-Identifier: GPL-2.0-or-later
// Reads the converter's BMP files back with wxWidgets' own BMP decoder, which knows
// nothing of how they were written. wxImage needs the core library but no display.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "../core/archive_fixtures.h"
#include "../core/testutil.h"
#include "format/vskformat.h"
#include "decode/decompressor.h"

namespace {

// Brings up wx once for the whole run: wxInitializer starts the core library without a display,
// logging is switched off so a failed LoadFile prints nothing, and the BMP handler is registered
// so that LoadFile with wxBITMAP_TYPE_BMP can decode.
class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        init = new wxInitializer;
        ASSERT_TRUE(init->IsOk());
        wxLog::EnableLogging(false);
        wxImage::AddHandler(new wxBMPHandler);
    }
    void TearDown() override { delete init; }

private:
    wxInitializer* init = nullptr;
};

// Registered during static initialisation, before any test runs; gtest takes ownership of the
// environment.
const ::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// An RGB565 value that differs by row and column: red in the top 5 bits, green in the middle 6,
// blue in the low 5. For r=1, x=2: red 8, green 11, blue 5.
uint16_t Pixel(unsigned r, unsigned x)
{
    return uint16_t((r * 7 + 1) << 11 | (x * 5 + r) % 64 << 5 | (x + 3 * r) % 32);
}

TEST(BitmapReadback, PixelsMatchTheGameBitmapTopRowFirst)
{
    TempDir dir;
    CDecompressor d(nullptr);
    struct Case {
        unsigned width, height;
    } cases[] = {{1, 1}, {3, 2}, {4, 3}, {5, 4}, {33, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // Two bytes per pixel, rounded up to a multiple of 4: width 3 gives 6+3=9, masked down to
        // 8; width 1 gives 4.
        unsigned rowLength = (2 * c.width + 3) & ~3u;
        // Padding bytes are set to 0xEE rather than zero; only the pixel bytes are then written
        // over.
        std::vector<unsigned char> rows(size_t(rowLength) * c.height, 0xEE);
        for (unsigned r = 0; r < c.height; ++r)
            for (unsigned x = 0; x < c.width; ++x)
                StoreU16(&rows[r * rowLength + 2 * x], Pixel(r, x));
        std::string path = dir.file("pic.bmp");
        // writeBitmap's output is captured so it stays out of the test log. The loops below expect
        // input row 0 to be the decoded image's top row.
        CaptureOut([&] { ASSERT_EQ(d.writeBitmap(path.c_str(), c.width, c.height, rows.data()), 0); });

        wxImage image;
        ASSERT_TRUE(image.LoadFile(path, wxBITMAP_TYPE_BMP));
        ASSERT_EQ(unsigned(image.GetWidth()), c.width);
        ASSERT_EQ(unsigned(image.GetHeight()), c.height);
        for (unsigned r = 0; r < c.height; ++r) {
            for (unsigned x = 0; x < c.width; ++x) {
                uint16_t p = Pixel(r, x);
                // Each channel is widened by a plain left shift with no low-bit fill. For r=1, x=2
                // the expected values are red 8<<3=64, green 11<<2=44 and blue 5<<3=40.
                ASSERT_EQ(image.GetRed(x, r), (p >> 11) << 3) << r << "," << x;
                ASSERT_EQ(image.GetGreen(x, r), ((p >> 5) & 0x3F) << 2) << r << "," << x;
                ASSERT_EQ(image.GetBlue(x, r), (p & 0x1F) << 3) << r << "," << x;
            }
        }
    }
}

} // namespace
