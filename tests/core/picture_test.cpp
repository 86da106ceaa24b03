// SPDX-License-Identifier: GPL-2.0-or-later
// Game bitmaps as PNG files and in full-range colours: the pixels, the names, the runs.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include "archive/batch.h"
#include "archive/extraction.h"
#include "archive/veskmanager.h"
#include "archive_fixtures.h"
#include "codec/bitmap.h"
#include "engine/rowdecode.h"
#include "log_capture.h"
#include "pngread.h"
#include "testutil.h"

namespace {

// Every channel value somewhere: red follows the row, green and blue the column.
uint16_t Sweep(unsigned r, unsigned x)
{
    // Packs a 5-6-5 pixel: red takes the row mod 32, green (3x + r) mod 64 and blue (x + 7r) mod
    // 32, so the pixel at row 0, column 1 is 0x0061 (green 3, blue 1).
    return uint16_t((r % 32) << 11 | ((x * 3 + r) % 64) << 5 | (x + 7 * r) % 32);
}

std::vector<unsigned char> GameRows(unsigned width, unsigned height)
{
    // MakeGameBitmap gives the 8-byte header followed by the rows, and ConvertGameBitmap takes the
    // size separately from the rows, so only the rows are kept.
    std::vector<unsigned char> b = MakeGameBitmap(uint16_t(width), uint16_t(height), Sweep);
    return std::vector<unsigned char>(b.begin() + 8, b.end());
}

// Collects everything ConvertGameBitmap hands its sink into one vector, so the return value is the
// whole file; the result code is copied out only when the caller asks for it.
std::vector<unsigned char> Convert(unsigned width, unsigned height, const unsigned char* rows,
                                   const PictureOptions& options, BitmapResult* result = nullptr)
{
    std::vector<unsigned char> file;
    BitmapResult r = ConvertGameBitmap(
        width, height, rows,
        [&](const unsigned char* data, size_t length) {
            file.insert(file.end(), data, data + length);
            // Accepting every piece lets the conversion run to its end; a sink that returns false
            // stops it with SinkFailed, as later tests show.
            return true;
        },
        options);
    if (result)
        *result = r;
    return file;
}

// Plain conversion puts each channel in the top bits of its byte and leaves the low bits zero, so
// white is F8FCF8; full range fills those low bits too, so each channel's maximum becomes FF.
TEST(PictureTest, FullRangeRepeatsEachChannelsHighBits)
{
    struct Case {
        uint16_t in;
        // Both expectations are 0xRRGGBB.
        uint32_t plain, full;
    } cases[] = {
        {0x0000, 0x000000, 0x000000}, {0xFFFF, 0xF8FCF8, 0xFFFFFF}, {0xF800, 0xF80000, 0xFF0000},
        {0x07E0, 0x00FC00, 0x00FF00}, {0x001F, 0x0000F8, 0x0000FF},
        // 10000 -> 10000100, 100000 -> 10000010: the high bits, not a rounding.
        {0x8410, 0x808080, 0x848284}, {0x0821, 0x080408, 0x080408},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rgb565To24(c.in), c.plain) << std::hex << c.in;
        EXPECT_EQ(Rgb565To24(c.in, true), c.full) << std::hex << c.in;
    }
}

// The chunks of a PNG file, each checked against its CRC by zlib's own crc32, so that a
// wrong CRC is found whatever computed it.
struct Chunk {
    // The four-letter chunk type.
    std::string type;
    // Length of the chunk's data alone, without its length, type and CRC fields.
    size_t length;
};

// Walks the chunks after the signature and returns them in file order. A missing signature or a
// chunk running past the end stops the walk with what was read so far. A bad CRC is recorded, but
// the walk goes on. `problem` is set only on a fault, so callers pass it empty and expect it still
// empty.
std::vector<Chunk> PngChunks(const std::vector<unsigned char>& file, std::string& problem)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<Chunk> chunks;
    if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin())) {
        problem = "no PNG signature";
        return chunks;
    }
    // Reads a big-endian 32-bit value at `at`; the check below guarantees those bytes exist before
    // it is called.
    auto be32 = [&](size_t at) {
        return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
    };
    for (size_t at = 8; at < file.size();) {
        // Each chunk needs 12 bytes of length, type and CRC. Comparing what remains against the
        // declared length, instead of adding the length to the position, keeps a huge declared
        // length from wrapping the sum.
        if (file.size() - at < 12 || file.size() - at - 12 < be32(at)) {
            problem = "a chunk runs past the end";
            return chunks;
        }
        size_t length = be32(at);
        // The CRC covers the type and the data (length + 4 bytes from at + 4) but not the length
        // field; crc32 seeded with 0 is zlib's standard start.
        uint32_t crc = uint32_t(crc32(0, file.data() + at + 4, uInt(length + 4)));
        if (crc != be32(at + 8 + length))
            problem = "a wrong CRC";
        chunks.push_back({std::string(file.begin() + long(at) + 4, file.begin() + long(at) + 8), length});
        // The next chunk starts after the 12 fixed bytes and the data.
        at += 12 + length;
    }
    return chunks;
}

// Encodes pixels already in RGB the way ConvertGameBitmap encodes a game bitmap. It takes an
// optional encoder so that both calls can use the same PNG settings.
std::vector<unsigned char> EncodeRgb(const RgbView& view, PictureFormat format, PngEncoder* encoder = nullptr)
{
    std::vector<unsigned char> file;
    BitmapResult r = EncodePicture(
        view, format,
        [&](const unsigned char* data, size_t length) {
            file.insert(file.end(), data, data + length);
            return true;
        },
        encoder);
    // EXPECT rather than ASSERT, so the file is still returned and the caller's comparison shows
    // what went wrong.
    EXPECT_EQ(r, BitmapResult::Ok);
    return file;
}

// For every size and range, the BMP conversion is the reference. The window's RGB pixels must
// match it. Every PNG setting must give a well-formed chunk sequence that decodes to the same
// pixels, and the same bytes again when encoded from the window's pixels.
TEST(PictureTest, PngHoldsExactlyTheBmpsPixels)
{
    struct Size {
        unsigned width, height;
    } sizes[] = {{1, 1}, {3, 2}, {4, 3}, {5, 4}, {33, 17}, {64, 1}, {1, 40}, {300, 90}};
    // Every filter with a large whole-picture limit, and Sub and PerRow again with a limit of 0,
    // so that both encoding paths are held to the same pixels.
    const struct {
        PngFilter filter;
        uint64_t wholeLimit;   // small: written row by row through zlib
    } encodings[] = {{PngFilter::None, 1u << 30}, {PngFilter::Sub, 1u << 30},    {PngFilter::Up, 1u << 30},
                     {PngFilter::Paeth, 1u << 30}, {PngFilter::PerRow, 1u << 30}, {PngFilter::Sub, 0},
                     {PngFilter::PerRow, 0}};
    for (const Size& s : sizes) {
        std::vector<unsigned char> rows = GameRows(s.width, s.height);
        for (bool fullRange : {false, true}) {
            PictureOptions bmpOptions, pngOptions;
            bmpOptions.fullRange = pngOptions.fullRange = fullRange;
            pngOptions.format = PictureFormat::Png;
            RgbPicture bmp;
            ASSERT_TRUE(ReadBmp(Convert(s.width, s.height, rows.data(), bmpOptions), bmp));
            // The pixels the window shows are the BMP's too.
            RgbImage shown;
            ASSERT_TRUE(GameBitmapToRgb(s.width, s.height, rows.data(), fullRange, shown));
            // Compared over as many bytes as the BMP decoded to.
            EXPECT_EQ(std::vector<unsigned char>(shown.View().data, shown.View().data + bmp.rgb.size()), bmp.rgb);
            for (const auto& e : encodings) {
                SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << (fullRange ? " full range" : "")
                                                << " filter " << int(e.filter) << " whole up to " << e.wholeLimit);
                PngSettings settings;
                settings.filter = e.filter;
                settings.wholeLimit = e.wholeLimit;
                // The same encoder is used for the game bitmap and, below, for the window pixels,
                // so the two files are expected to be identical.
                PngEncoder encoder(settings);
                std::vector<unsigned char> file;
                BitmapResult result = ConvertGameBitmap(
                    s.width, s.height, rows.data(),
                    [&](const unsigned char* data, size_t length) {
                        file.insert(file.end(), data, data + length);
                        return true;
                    },
                    pngOptions, &encoder);
                EXPECT_EQ(result, BitmapResult::Ok);
                std::string problem;
                std::vector<Chunk> chunks = PngChunks(file, problem);
                EXPECT_EQ(problem, "");
                ASSERT_GE(chunks.size(), 3u);
                EXPECT_EQ(chunks.front().type, "IHDR");
                // IHDR's data is always 13 bytes in a PNG.
                EXPECT_EQ(chunks.front().length, 13u);
                EXPECT_EQ(chunks.back().type, "IEND");
                // Anything between IHDR and IEND must be IDAT, so the encoder writes no other
                // chunks.
                for (size_t i = 1; i + 1 < chunks.size(); ++i)
                    EXPECT_EQ(chunks[i].type, "IDAT");
                RgbPicture png;
                ASSERT_TRUE(ReadPng(file, png));
                EXPECT_EQ(png.width, s.width);
                EXPECT_EQ(png.height, s.height);
                EXPECT_EQ(png.bitDepth, 8);
                // 8-bit truecolour without alpha, as the BMP reference is.
                EXPECT_EQ(png.colourType, SPNG_COLOR_TYPE_TRUECOLOR);
                EXPECT_EQ(png.rgb, bmp.rgb);
                // The same file again from the pixels the window holds.
                EXPECT_EQ(EncodeRgb(shown.View(), PictureFormat::Png, &encoder), file);
            }
            // Top row first, each pixel as the conversion gives it.
            uint32_t first = Rgb565To24(Sweep(0, 0), fullRange);
            uint32_t last = Rgb565To24(Sweep(s.height - 1, s.width - 1), fullRange);
            // Offset of the last pixel, bottom right. For 1x1 it is 0, so first and last are the
            // same pixel.
            size_t end = bmp.rgb.size() - 3;
            EXPECT_EQ(uint32_t(bmp.rgb[0] << 16 | bmp.rgb[1] << 8 | bmp.rgb[2]), first);
            EXPECT_EQ(uint32_t(bmp.rgb[end] << 16 | bmp.rgb[end + 1] << 8 | bmp.rgb[end + 2]), last);
            // And the BMP written from them is byte for byte extraction's.
            EXPECT_EQ(EncodeRgb(shown.View(), PictureFormat::Bmp), Convert(s.width, s.height, rows.data(), bmpOptions));
        }
    }
}

// With a whole-picture limit of only 1000, a 700x400 picture is written row by row. Incompressible
// pixels must then fill several IDAT chunks, and the file must still decode to the BMP's pixels.
TEST(PictureTest, PngOfALargePictureWrittenByRowsComesInSeveralChunks)
{
    // Noise, so that the compressed rows outgrow one chunk.
    const unsigned width = 700, height = 400;
    uint32_t seed = 1;
    // The callback changes `seed` on each call, so the noise depends on the order in which
    // MakeGameBitmap asks for pixels. The multiplier and increment are the common C rand
    // constants.
    std::vector<unsigned char> game = MakeGameBitmap(width, height, [&](unsigned, unsigned) {
        seed = seed * 1103515245u + 12345u;
        return uint16_t(seed >> 12);
    });
    PngSettings settings;
    settings.wholeLimit = 1000;
    PngEncoder encoder(settings);
    PictureOptions png;
    png.format = PictureFormat::Png;
    std::vector<unsigned char> file;
    size_t pieces = 0;
    ASSERT_EQ(ConvertGameBitmap(
                  width, height, game.data() + 8,
                  [&](const unsigned char* data, size_t length) {
                      ++pieces;
                      file.insert(file.end(), data, data + length);
                      return true;
                  },
                  png, &encoder),
              BitmapResult::Ok);
    std::string problem;
    std::vector<Chunk> chunks = PngChunks(file, problem);
    EXPECT_EQ(problem, "");
    // More than four chunks means at least three IDATs between IHDR and IEND.
    EXPECT_GT(chunks.size(), 4u);
    RgbPicture got, bmp;
    ASSERT_TRUE(ReadPng(file, got));
    // Default options are plain range and BMP, matching the PNG run, which only changed the
    // format.
    ASSERT_TRUE(ReadBmp(Convert(width, height, game.data() + 8, PictureOptions()), bmp));
    EXPECT_EQ(got.rgb, bmp.rgb);
    // A sink that refuses a later piece stops it there.
    size_t handed = 0;
    // handed becomes 1 and 2 with true, then 3 with false, so the third piece is refused and no
    // fourth is offered.
    EXPECT_EQ(ConvertGameBitmap(
                  width, height, game.data() + 8, [&](const unsigned char*, size_t) { return ++handed < 3; }, png,
                  &encoder),
              BitmapResult::SinkFailed);
    EXPECT_EQ(handed, 3u);
}

TEST(PictureTest, PngOfNoPixelsIsRefusedAndARefusingSinkStopsIt)
{
    PictureOptions png;
    png.format = PictureFormat::Png;
    std::vector<unsigned char> rows = GameRows(8, 8);
    for (unsigned width : {0u, 8u}) {
        // Gives 0x8 and then 8x0.
        unsigned height = width ? 0 : 8;
        BitmapResult result;
        // An empty PNG is refused before anything reaches the sink.
        EXPECT_TRUE(Convert(width, height, rows.data(), png, &result).empty());
        EXPECT_EQ(result, BitmapResult::TooLarge) << width << "x" << height;
        // A BMP of no pixels is its header alone.
        EXPECT_EQ(Convert(width, height, rows.data(), PictureOptions(), &result).size(), 54u);
        EXPECT_EQ(result, BitmapResult::Ok);
    }
    size_t handed = 0;
    // A sink that refuses from the first piece gets exactly one call.
    BitmapResult refused = ConvertGameBitmap(
        8, 8, rows.data(),
        [&](const unsigned char*, size_t) {
            ++handed;
            return false;
        },
        png);
    EXPECT_EQ(refused, BitmapResult::SinkFailed);
    EXPECT_EQ(handed, 1u);
}

// Only the text after the last dot is replaced. A name with no dot gets ".png" appended, one whose
// only dot leads it keeps that dot, and a trailing dot's empty extension is replaced.
TEST(PictureTest, PngNameReplacesTheExtension)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"PIC.BMP", "PIC.png"}, {"A.B.BMP", "A.B.png"}, {"NOEXT", "NOEXT.png"}, {".BMP", ".BMP.png"},
        {"TRAIL.", "TRAIL.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PngName(c.in), c.out);
}

// Each test gets its own temporary directory, a log written there and a manager holding the
// archive built in SetUp. `dir` must be declared before `log`, because `log` is built from a path
// inside it.
class PictureRunTest : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log{dir.file("log.html")};
    VeskManager m{nullptr};

    // Bitmaps stored, zlib and LZO, one of no pixels, and a text; opened in `m`.
    void SetUp() override
    {
        // Row order is P, PZ, PL, T, EMPTY, so the tests refer to rows 0 to 4; the three P entries
        // hold the same 7x5 bitmap.
        VskWriter w;
        std::vector<unsigned char> picture = MakeGameBitmap(7, 5, Sweep);
        std::string bytes(picture.begin(), picture.end());
        std::vector<unsigned char> empty = MakeGameBitmap(0, 3, Sweep);
        w.addDirectory(Directory({Entry("P.BMP", bytes), Entry("PZ.BMP", bytes, STORED_CODE_ZLIB),
                                  Entry("PL.BMP", bytes, STORED_CODE_LZO), Entry("T.TXT", "text"),
                                  Entry("EMPTY.BMP", std::string(empty.begin(), empty.end()))}));
        ASSERT_TRUE(w.writeFile(dir.file("PIC.VSK")));
        CaptureOut([&] { ASSERT_EQ(m.OpenCoreVesk(dir.file("PIC.VSK").c_str(), "PIC.VSK"), 0); });
    }

    // Runs a batch over the given rows and returns every row result in the order RowDone reported
    // them.
    std::vector<BatchRowResult> run(const BatchOptions& o, const std::vector<int>& rows = {0, 1, 2, 3, 4})
    {
        struct Keep : BatchObserver {
            void RowDone(const BatchRowResult& r) override { rows.push_back(r); }
            std::vector<BatchRowResult> rows;
        } keep;
        RunBatch(m, rows, o, &keep);
        return keep.rows;
    }
};

// A BMP run and a PNG run over the same archive, in both ranges. The converted bitmaps must get
// PNG names and the BMP run's pixels whether stored, zlib or LZO. The text and the empty bitmap
// keep their names.
TEST_F(PictureRunTest, PngRunWritesPngNamesAndTheBmpRunsPixels)
{
    for (bool fullRange : {false, true}) {
        SCOPED_TRACE(fullRange ? "full range" : "plain");
        BatchOptions bmp, png;
        bmp.picture.fullRange = png.picture.fullRange = fullRange;
        png.picture.format = PictureFormat::Png;
        bmp.outputDir = dir.path() + (fullRange ? "/bmp-full" : "/bmp");
        png.outputDir = dir.path() + (fullRange ? "/png-full" : "/png");
        // Separate directories, so that the two runs' files cannot be confused.
        mkdir(bmp.outputDir.c_str(), 0755);
        mkdir(png.outputDir.c_str(), 0755);
        run(bmp);
        std::vector<BatchRowResult> rows = run(png);
        EXPECT_EQ(FilesIn(png.outputDir), (std::set<std::string>{"P.png", "PZ.png", "PL.png", "T.TXT", "EMPTY.BMP"}));

        RgbPicture want, got;
        ASSERT_TRUE(ReadBmp(ReadAll(bmp.outputDir + "/P.BMP"), want));
        for (const char* name : {"P.png", "PZ.png", "PL.png"}) {
            ASSERT_TRUE(ReadPng(ReadAll(png.outputDir + "/" + name), got)) << name;
            EXPECT_EQ(got.rgb, want.rgb) << name;
        }
        // The byte count reported for a row is that of the file written.
        EXPECT_EQ(rows[0].bytes, ReadAll(png.outputDir + "/P.png").size());
        EXPECT_EQ(ReadText(png.outputDir + "/T.TXT"), "text");
        // A picture of no pixels cannot be a PNG: its bytes are kept and the row fails.
        EXPECT_EQ(rows[4].status.code, Code::BadPicture);
        EXPECT_EQ(rows[4].status.Text(), "the picture cannot be converted: 0 x 3 pixels cannot make a PNG file");

        // The memory decode gives the very bytes of the file.
        std::vector<unsigned char> memory;
        // Starts true, so the check below proves the decode cleared it.
        bool truncated = true;
        // Row 1 is the zlib entry PZ.BMP; decoding with the PNG options must give exactly the file
        // the run wrote.
        ASSERT_TRUE(DecodeToMemory(m.Table(), 1, true, true, UINT64_MAX, memory, truncated, png.picture).Ok());
        EXPECT_FALSE(truncated);
        EXPECT_EQ(memory, ReadAll(png.outputDir + "/PZ.png"));
    }
}

// Rows that are not converted keep their stored names, even in a PNG run.
TEST_F(PictureRunTest, UnconvertedRowsKeepTheirNames)
{
    struct Case {
        const char* what;
        bool decompress, convert;
        std::set<std::string> files;
    } cases[] = {
        {"no conversion", true, false, {"P.BMP", "PZ.BMP", "PL.BMP", "T.TXT", "EMPTY.BMP"}},
        // Compressed bitmaps copied as stored are not pictures yet.
        {"no decompression", false, true, {"P.png", "PZ.BMP", "PL.BMP", "T.TXT", "EMPTY.BMP"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchOptions o;
        o.decompress = c.decompress;
        o.convertBitmaps = c.convert;
        o.picture.format = PictureFormat::Png;
        // One directory per case, so each case's files are counted alone.
        o.outputDir = dir.path() + "/o" + std::to_string(n++);
        mkdir(o.outputDir.c_str(), 0755);
        run(o);
        EXPECT_EQ(FilesIn(o.outputDir), c.files);
    }
}

// A picture that cannot be a PNG is written as its bytes, under the entry's own name
// and never under a PNG name; a file already there is treated as the run says.
TEST_F(PictureRunTest, UnconvertiblePictureKeepsItsBytesUnderItsOwnName)
{
    // The bytes of the empty entry, which must arrive unchanged.
    const std::vector<unsigned char> bytes = MakeGameBitmap(0, 3, Sweep);
    struct Case {
        const char* what;
        ExistingFiles existing;
        bool fileThere;
        const char* written;   // the file that gets the bytes
    } cases[] = {
        {"nothing there", ExistingFiles::Overwrite, false, "EMPTY.BMP"},
        {"replacing", ExistingFiles::Overwrite, true, "EMPTY.BMP"},
        {"skipping", ExistingFiles::Skip, true, "EMPTY (2).BMP"},
        {"keeping both", ExistingFiles::KeepBoth, true, "EMPTY (2).BMP"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchOptions o;
        o.picture.format = PictureFormat::Png;
        o.existing = c.existing;
        o.outputDir = dir.path() + "/u" + std::to_string(n++);
        mkdir(o.outputDir.c_str(), 0755);
        if (c.fileThere) {
            ASSERT_TRUE(WriteBytes(o.outputDir + "/EMPTY.BMP", Bytes("old")));
        }
        // Only the log written after this point is searched, so a match from an earlier case
        // cannot count.
        size_t before = log.text().size();
        // Only row 4, the 0x3 bitmap.
        std::vector<BatchRowResult> rows = run(o, {4});
        ASSERT_EQ(rows.size(), 1u);
        const std::string written = o.outputDir + "/" + c.written;
        EXPECT_EQ(rows[0].status.code, Code::BadPicture);
        EXPECT_EQ(rows[0].outPath, written);
        EXPECT_EQ(ReadAll(written), bytes);
        EXPECT_FALSE(FileExists(o.outputDir + "/EMPTY.png"));
        // Only Overwrite may replace the old file.
        if (c.fileThere && c.existing != ExistingFiles::Overwrite) {
            EXPECT_EQ(ReadAll(o.outputDir + "/EMPTY.BMP"), Bytes("old"));
        }
        EXPECT_NE(log.text().find("written unconverted to " + written, before), std::string::npos) << log.text();
    }
}

// Names and extraction follow the manager's own `picture` options: converted bitmaps get a PNG
// name, other rows keep theirs, and a row that does not exist gets an empty name.
TEST_F(PictureRunTest, ManagerExtractsAndNamesByItsPictureOptions)
{
    m.picture.format = PictureFormat::Png;
    m.picture.fullRange = true;
    EXPECT_EQ(m.OutputNameFor(0), "P.png");
    EXPECT_EQ(m.OutputNameFor(3), "T.TXT");
    EXPECT_EQ(m.OutputNameFor(99), "");
    m.SetExtractToPath(wxString::FromUTF8(dir.path().c_str()));
    CaptureOut([&] { m.ExtractRows({0}, nullptr); });
    RgbPicture got;
    ASSERT_TRUE(ReadPng(ReadAll(dir.file("P.png")), got));
    // The top left pixel is 0x0000 and stays black; the next one's blue is stretched.
    EXPECT_EQ(got.rgb[0] + got.rgb[1] + got.rgb[2], 0);
    EXPECT_EQ(uint32_t(got.rgb[3] << 16 | got.rgb[4] << 8 | got.rgb[5]), Rgb565To24(Sweep(0, 1), true));

    // Default options bring back the BMP name.
    m.picture = PictureOptions();
    EXPECT_EQ(m.OutputNameFor(0), "P.BMP");
}

} // namespace
