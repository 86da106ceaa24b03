// SPDX-License-Identifier: GPL-2.0-or-later
// Output lengths told from headers against the lengths the decoder actually produces.
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "archive/veskmanager.h"
#include "archive_fixtures.h"
#include "engine/outputsize.h"
#include "engine/rowdecode.h"
#include "log_capture.h"
#include "testutil.h"

namespace {

std::vector<unsigned char> NoisyPicture(uint16_t width, uint16_t height)
{
    // The seed comes from the dimensions, so each size gets its own pixels, and the same size
    // always gets the same ones. Each pixel takes the top 16 bits of the generator's state.
    uint32_t x = width * 31u + height;
    return MakeGameBitmap(width, height, [&](unsigned, unsigned) {
        x = x * 1103515245u + 12345u;
        return uint16_t(x >> 16);
    });
}

std::vector<unsigned char> FlatPicture(uint16_t width, uint16_t height)
{
    // Every pixel is zero, so compressors emit a few literals and then long matches.
    return MakeGameBitmap(width, height, [](unsigned, unsigned) { return uint16_t(0); });
}

VskEntryPlan Plan(const std::string& name, std::vector<unsigned char> content, uint32_t code)
{
    return {name, std::move(content), code};
}

// Pictures whose compressed streams begin with long literal runs (noise) and with short
// ones followed by long matches (flat), odd and even widths, empty pictures, and
// pictures that cannot be converted: too short for a header, or asking for more rows
// than they hold.
VskWriter Archive()
{
    // Trimming 4 bytes off a valid picture leaves a header that asks for more rows than the data
    // holds, so conversion must fail for both SHORT entries.
    std::vector<unsigned char> shortRows = NoisyPicture(6, 5);
    shortRows.resize(shortRows.size() - 4);
    VskWriter w;
    // Later tests pick entries by row index, assuming rows are listed in this order: 0 is S.TXT, 2
    // is Z.TXT and 7 is PZ.BMP.
    w.addDirectory(Directory({
        Plan("S.TXT", NoiseBytes(5000, 1), STORED_CODE_NONE),
        Plan("L.TXT", NoiseBytes(5000, 2), STORED_CODE_LZO),
        Plan("Z.TXT", NoiseBytes(5000, 3), STORED_CODE_ZLIB),
        Plan("U.TXT", NoiseBytes(40, 4), STORED_CODE_UNKNOWN),
        Plan("E.TXT", {}, STORED_CODE_NONE),
        Plan("P.BMP", NoisyPicture(7, 5), STORED_CODE_NONE),
        Plan("PL.BMP", NoisyPicture(300, 40), STORED_CODE_LZO),
        Plan("PZ.BMP", NoisyPicture(301, 40), STORED_CODE_ZLIB),
        Plan("FL.BMP", FlatPicture(500, 90), STORED_CODE_LZO),
        Plan("FZ.BMP", FlatPicture(500, 90), STORED_CODE_ZLIB),
        Plan("ZERO.BMP", FlatPicture(0, 0), STORED_CODE_LZO),
        Plan("TINY.BMP", NoiseBytes(5, 5), STORED_CODE_NONE),
        Plan("TINYL.BMP", NoiseBytes(5, 6), STORED_CODE_LZO),
        Plan("TINYZ.BMP", NoiseBytes(6, 7), STORED_CODE_ZLIB),
        Plan("SHORT.BMP", shortRows, STORED_CODE_NONE),
        Plan("SHORTZ.BMP", shortRows, STORED_CODE_ZLIB),
    }));
    return w;
}

class OutputSizeTest : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log{dir.file("log.html")};
    VeskManager m{nullptr};

    void open(const std::vector<unsigned char>& bytes)
    {
        ASSERT_TRUE(WriteBytes(dir.file("SIZE.VSK"), bytes));
        // Starting from -99 makes the assertion fail if the call never assigns r. CaptureOut keeps
        // the opener's printed output out of the test log.
        int r = -99;
        CaptureOut([&] { r = m.OpenCoreVesk(dir.file("SIZE.VSK").c_str(), "SIZE.VSK"); });
        ASSERT_EQ(r, 0);
    }
};

TEST_F(OutputSizeTest, EveryEntryStatesTheLengthItDecodesTo)
{
    open(Archive().build());
    struct Option {
        const char* name;
        bool decompress, convert;
        PictureFormat format;
    } options[] = {
        {"bmp", true, true, PictureFormat::Bmp},
        {"png", true, true, PictureFormat::Png},
        {"raw", false, false, PictureFormat::Bmp},
        {"no conversion", true, false, PictureFormat::Bmp},
    };
    ArchiveMapping a;
    // The archive is mapped a second time, apart from the manager, because OutputSizeOf and
    // DecodeEntry read through an ArchiveMapping.
    ASSERT_TRUE(a.Open(dir.file("SIZE.VSK"), true).Ok());
    for (const Option& opt : options) {
        for (int i = 0; i < m.RowCount(); ++i) {
            SCOPED_TRACE(std::string(opt.name) + " " + m.Row(i)->filename);
            PictureOptions picture;
            picture.format = opt.format;
            EntryJob job = JobForRow(*m.Row(i), opt.decompress, opt.convert, picture);
            OutputSize size;
            // Sizing must succeed for every entry, including those that cannot be converted. Such
            // entries are flagged through size.unconverted instead.
            ASSERT_TRUE(OutputSizeOf(a, job, size).Ok());

            std::vector<unsigned char> out;
            // The UINT64_MAX limit means the sink never cuts the output short, so out.size() is
            // the full decoded length.
            MemoryOutput sink(out, UINT64_MAX);
            EntryOutcome outcome;
            Status decoded = DecodeEntry(a, job, &sink, outcome);
            // The unconverted flag must be set exactly when decoding reports BadPicture. Every
            // other entry must decode without error under every option.
            EXPECT_EQ(size.unconverted, decoded.code == Code::BadPicture);
            if (!size.unconverted) {
                ASSERT_TRUE(decoded.Ok()) << decoded.Text();
            }
            // A PNG's length is known only once it is encoded; everything else is exact.
            EXPECT_EQ(size.known, !(job.convertBitmap && !size.unconverted && opt.format == PictureFormat::Png));
            if (size.known) {
                EXPECT_EQ(size.bytes, out.size());
            }
        }
    }
}

TEST_F(OutputSizeTest, EntriesThatCannotBeReadSayWhyAndKeepTheirStatedLength)
{
    VskLayout layout;
    std::vector<unsigned char> bytes = Archive().build(&layout);
    const auto& e = layout.directories[0].entries;
    // The record's data offset is moved far past the file's end, so S.TXT cannot be read. Its
    // stated 5000-byte length must still be reported.
    StoreU32(&bytes[e[0].recordPos + ENTRY_OFFSET_POS], 0x7ffffff0);   // S.TXT beyond the end
    StoreU32(&bytes[e[2].dataPos + 4], 0x7ffffff0);                    // Z.TXT: its stream beyond the end
    // The stream is copied only for its length. The loop then overwrites those bytes in the
    // archive with 0xff, so PZ.BMP keeps its header but holds no valid zlib data.
    std::vector<unsigned char> stream(&bytes[e[7].dataPos + 8], &bytes[e[7].dataPos + e[7].size]);
    for (size_t i = 0; i < stream.size(); ++i)                         // PZ.BMP: no zlib stream at all
        bytes[e[7].dataPos + 8 + i] = 0xff;
    open(bytes);
    ArchiveMapping a;
    ASSERT_TRUE(a.Open(dir.file("SIZE.VSK"), true).Ok());
    struct Case {
        int row;
        Code code;
        uint64_t bytes;
    } cases[] = {
        {0, Code::OutsideArchive, 5000},
        {2, Code::OutsideArchive, 5000},
        {7, Code::Damaged, NoisyPicture(301, 40).size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(m.Row(c.row)->filename);
        OutputSize size;
        EXPECT_EQ(OutputSizeOf(a, JobForRow(*m.Row(c.row), true, true), size).code, c.code);
        EXPECT_EQ(size.bytes, c.bytes);
    }
}

TEST_F(OutputSizeTest, ArchiveShortenedUnderTheMappingIsAFailureNotACrash)
{
    VskWriter w;
    std::vector<unsigned char> big = FlatPicture(2000, 600);
    w.addDirectory(Directory({Plan("A.TXT", NoiseBytes(100, 1), STORED_CODE_NONE), Plan("B.BMP", big, STORED_CODE_ZLIB)}));
    open(w.build());
    ArchiveMapping a;
    ASSERT_TRUE(a.Open(dir.file("SIZE.VSK"), true).Ok());
    // Truncating the file to zero after it is mapped makes any read of the mapping fault.
    // OutputSizeOf must turn that fault into ArchiveChanged instead of letting the process die.
    int fd = ::open(dir.file("SIZE.VSK").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 0), 0);
    ::close(fd);
    OutputSize size;
    EXPECT_EQ(OutputSizeOf(a, JobForRow(*m.Row(1), true, true), size).code, Code::ArchiveChanged);
}

} // namespace
