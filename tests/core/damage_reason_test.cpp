// SPDX-License-Identifier: GPL-2.0-or-later
// Damaged zlib and LZO entries: the reason a row gives is the decoder's own, with how far
// it got, and the log's note says the same.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/veskmanager.h"
#include "archive_fixtures.h"
#include "engine/batch.h"
#include "log_capture.h"
#include "testutil.h"

namespace {

std::vector<unsigned char> Text(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>("a damaged entry says why "[i % 25] + (i / 997) % 3);
    return v;
}

// An entry's compressed form written by hand: the 8-byte header (decoded size, stream
// length) and the stream.
VskEntryPlan HandMade(const std::string& name, uint32_t stated, const std::vector<unsigned char>& stream)
{
    VskEntryPlan e;
    e.name = name;
    e.content.resize(8);
    StoreU32(&e.content[0], stated);
    StoreU32(&e.content[4], uint32_t(stream.size()));
    e.content.insert(e.content.end(), stream.begin(), stream.end());
    return e;
}

// A zlib stream of one stored block holding "0123456789".
std::vector<unsigned char> StoredBlock()
{
    std::vector<unsigned char> s = {0x78, 0x01, 0x01, 0x0a, 0x00, 0xf5, 0xff};
    for (char c = '0'; c <= '9'; ++c)
        s.push_back(static_cast<unsigned char>(c));
    for (unsigned char b : {0x0b, 0x01, 0x02, 0x0e})  // Adler-32 of the ten digits
        s.push_back(b);
    return s;
}

} // namespace

TEST(DamageReason, ZlibAndLzoRowsNameTheDecodersReason)
{
    const std::vector<unsigned char> text = Text(5000);
    VskWriter w;
    w.addDirectory(Directory({
        {"CHECK.TXT", text, STORED_CODE_ZLIB},
        {"LONGER.TXT", text, STORED_CODE_ZLIB},
        {"SHORTER.TXT", text, STORED_CODE_ZLIB},
        HandMade("HEADER.TXT", 10, {0x78, 0x02, 0x01, 0x0a, 0x00, 0xf5, 0xff}),
        HandMade("DISTANCE.TXT", 10, {0x78, 0x01, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}),
        HandMade("CUT.TXT", 10, StoredBlock()),
        HandMade("DICT.TXT", 10, {0x78, 0x20, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00}),
        {"LZOLONG.TXT", text, STORED_CODE_LZO},
        {"LZOSHORT.TXT", text, STORED_CODE_LZO},
        // Five literals "abcde" and the end marker.
        HandMade("LZOCUT.TXT", 5, {0x16, 'a', 'b', 'c', 'd', 'e', 0x11, 0x00, 0x00}),
        // The literals, then a match reaching 16 KiB back.
        HandMade("LZOBACK.TXT", 9, {0x16, 'a', 'b', 'c', 'd', 'e', 0x21, 0xfc, 0xff, 0x11, 0x00, 0x00}),
        {"GOOD.TXT", text, STORED_CODE_ZLIB},
    }));
    VskLayout layout;
    std::vector<unsigned char> bytes = w.build(&layout);
    const auto& e = layout.directories[0].entries;
    auto header = [&](size_t row, int32_t change) {
        StoreU32(&bytes[e[row].dataPos], LoadU32(&bytes[e[row].dataPos]) + uint32_t(change));
    };
    auto code = [&](size_t row, uint32_t stored) { bytes[e[row].recordPos + ENTRY_CODE_POS] = uint8_t(stored); };
    // The last byte of CHECK.TXT's stream is its check value's.
    bytes[e[0].dataPos + 8 + LoadU32(&bytes[e[0].dataPos + 4]) - 1] ^= 0x5a;
    header(1, 100);
    header(2, -100);
    for (size_t row = 3; row <= 6; ++row)
        code(row, STORED_CODE_ZLIB);
    StoreU32(&bytes[e[5].dataPos + 4], 11);   // the block's first four bytes, then nothing
    header(7, 100);
    header(8, -100);
    for (size_t row = 9; row <= 10; ++row)
        code(row, STORED_CODE_LZO);
    // An LZO row's stream runs to the row's size: cut within the literals.
    StoreU32(&bytes[e[9].recordPos + ENTRY_SIZE_POS], 4);

    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.file("R.VSK"), bytes));
    VeskManager m(nullptr);
    int opened = -1;
    CaptureOut([&] { opened = m.OpenCoreVesk(dir.file("R.VSK").c_str(), "R.VSK"); });
    ASSERT_EQ(opened, 0);

    struct Case {
        const char* name;
        std::string reason;  // "" for an intact row
    } cases[] = {
        {"CHECK.TXT", "zlib: incorrect data check after 5000 of 5000 bytes"},
        {"LONGER.TXT", "zlib: decodes to 5000 of 5100 bytes"},
        {"SHORTER.TXT", "zlib: decodes to more than the 4900 bytes its header states"},
        {"HEADER.TXT", "zlib: incorrect header check after 0 of 10 bytes"},
        {"DISTANCE.TXT", "zlib: invalid distance too far back after 0 of 10 bytes"},
        {"CUT.TXT", "zlib: the stream ends after 4 of 10 bytes"},
        {"DICT.TXT", "zlib: the stream asks for a preset dictionary"},
        {"LZOLONG.TXT", "LZO: decodes to 5000 of 5100 bytes"},
        {"LZOSHORT.TXT", "LZO: decodes to more than the 4900 bytes its header states"},
        {"LZOCUT.TXT", "LZO: input overrun after 0 of 5 bytes"},
        {"LZOBACK.TXT", "LZO: lookbehind overrun after 5 of 9 bytes"},
        {"GOOD.TXT", ""},
    };
    ASSERT_EQ(m.fileCount, int(sizeof cases / sizeof cases[0]));
    for (int row = 0; row < m.fileCount; ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.name);
        ASSERT_STREQ(m.GetFilename(row), c.name);
        LogCapture log(dir.file(std::string(c.name) + ".html"));
        std::vector<unsigned char> out;
        bool truncated = false;
        Status status = DecodeToMemory(m.Table(), row, true, false, 1 << 20, out, truncated);
        if (c.reason.empty()) {
            EXPECT_TRUE(status.Ok()) << status.Text();
            EXPECT_EQ(out, text);
            continue;
        }
        EXPECT_EQ(status.code, Code::Damaged);
        EXPECT_EQ(status.Text(), c.reason);
        // The log names the entry's place and gives the same reason.
        EXPECT_NE(log.text().find("R.VSK: " + c.reason), std::string::npos) << log.text();
    }
}
