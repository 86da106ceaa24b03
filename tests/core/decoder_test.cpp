// SPDX-License-Identifier: GPL-2.0-or-later
// The entry decoder: stored, LZO and zlib entries, damaged and misplaced ones, and its lines.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/vskformat.h"
#include "tests/support/vskwriter.h"
#include "archive_fixtures.h"
#include "archive/batch.h"
#include "archive/extraction.h"
#include "archive/veskmanager.h"
#include "decode/decompressor.h"
#include "log_capture.h"
#include "testutil.h"

#if defined(__SANITIZE_ADDRESS__)
#define VEZ_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEZ_UNDER_ASAN 1
#endif
#endif

namespace {

enum Op { EXTRACT, LZO, ZLIB };

// EXTRACT stands for an entry stored without compression.
uint32_t CodeFor(Op op)
{
    return op == LZO ? STORED_CODE_LZO : op == ZLIB ? STORED_CODE_ZLIB : STORED_CODE_NONE;
}

// Content that compresses, but not to nothing: text runs and noise.
std::vector<unsigned char> Content(size_t n, unsigned seed = 1)
{
    std::vector<unsigned char> v(n);
    // This is a linear congruential generator seeded from `seed`, so different seeds give
    // different noise.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Blocks of 64 bytes alternate: where (i/64) % 3 is 0 the byte is the generator's top
        // byte, and elsewhere it is the repeating 16-byte text. So bytes 0–63 are noise, and
        // 64–191 are text.
        v[i] = (i / 64) % 3 == 0 ? uint8_t(x >> 24) : uint8_t("zoravel archive "[i % 16]);
    }
    return v;
}

std::vector<unsigned char> GameBitmap(unsigned width, unsigned height)
{
    // MakeGameBitmap receives each pixel value as r × 2048 + x × 33, cut to 16 bits.
    return MakeGameBitmap(uint16_t(width), uint16_t(height),
                          [](unsigned r, unsigned x) { return uint16_t(r * 2048 + x * 33); });
}

// Entries are taken out as the program takes them: CORE.VSK holds the data, and GAME.VSK,
// opened by the manager, lists one entry of it whose row ExtractFile extracts. The
// decoder's own operations are checked where their lines and arguments matter.
class DecoderTest : public ::testing::Test {
protected:
    TempDir dir;
    // Members are built in declaration order, so `dir` exists before the log file path is taken
    // from it.
    LogCapture log{dir.file("log.html")};
    CDecompressor d{nullptr};
    // The trailing slash matters: it appears in the expected standard output and log lines, and it
    // is passed to every direct decoder call.
    std::string workingDir = dir.path() + "/";
    // openRow replaces this manager each time, so each run reads the GAME.VSK just written.
    std::unique_ptr<VeskManager> m;
    // openRow reads this flag; when it is false, OPT_CONVERT_BITMAPS is disabled on the new
    // manager.
    bool convertBitmaps = true;

    struct Built {
        std::vector<unsigned char> bytes;
        VskLayout layout;
        // This gives the i-th entry of the single directory build() creates.
        const VskEntryLayout& entry(size_t i) const { return layout.directories[0].entries[i]; }
    };

    // One directory with the given entries; the archive is written as CORE.VSK.
    Built build(const std::vector<VskEntryPlan>& entries, int dataSections = 1)
    {
        VskWriter w;
        VskDirectoryPlan dirPlan;
        dirPlan.entries = entries;
        w.addDirectory(dirPlan);
        // `dataSections` sets the number of data records, from 0 to 2, which shifts where entry
        // data lies.
        w.setDataSections(dataSections);
        Built b;
        b.bytes = w.build(&b.layout);
        // The archive goes to disk at once. Tests that change `bytes` afterwards call store()
        // again.
        store(b.bytes);
        return b;
    }
    // ASSERT_TRUE only works in a function returning void, and on failure it ends only this
    // function, not the test.
    void store(const std::vector<unsigned char>& bytes) { ASSERT_TRUE(WriteBytes(dir.file("CORE.VSK"), bytes)); }

    // Opens GAME.VSK, whose one row names `veskname` and has the kind of `op`, the given
    // offset and size, and a name of the given type.
    void openRow(Op op, uint32_t offset, uint32_t size, Filetype type, const char* veskname)
    {
        VskDirectoryPlan listing;
        listing.archiveName = veskname;
        // GAME.VSK holds only the listing. Its row points into the archive named `veskname`, and
        // the name's .BMP or .BIN ending sets the row's file type.
        listing.dataHere = false;
        listing.entries = {{type == FILETYPE_BMP ? "E.BMP" : "E.BIN", {}, CodeFor(op)}};
        VskWriter w;
        w.addDirectory(listing);
        VskLayout layout;
        std::vector<unsigned char> game = w.build(&layout);
        uint32_t record = layout.directories[0].entries[0].recordPos;
        // The record's first u32 is overwritten with the size and the next with the offset, so
        // tests can aim the row anywhere, including past the archive's end.
        StoreU32(&game[record], size);
        StoreU32(&game[record + 4], offset);
        ASSERT_TRUE(WriteBytes(dir.file("GAME.VSK"), game));
        // The old manager is destroyed before a new one opens the newly written GAME.VSK.
        m.reset();
        CaptureOut([&] {
            m.reset(new VeskManager(nullptr));
            // This ASSERT only returns from the lambda; the manager's opening output is swallowed
            // by CaptureOut.
            ASSERT_EQ(m->OpenCoreVesk(dir.file("GAME.VSK").c_str(), "GAME.VSK"), 0);
            if (!convertBitmaps)
                m->DisableOption(OPT_CONVERT_BITMAPS);
        });
    }

    // This runs the program's path: GAME.VSK's row 0 is extracted through ExtractFile. The
    // standard output is handed back only if asked for.
    int run(Op op, uint32_t offset, uint32_t size, const std::string& out, Filetype type = FILETYPE_UNKNOWN,
            const char* veskname = "CORE.VSK", std::string* stdoutText = nullptr)
    {
        openRow(op, offset, size, type, veskname);
        int result = 0;
        std::string text = CaptureOut([&] { result = m->ExtractFile(0, out.c_str()); });
        if (stdoutText)
            *stdoutText = text;
        return result;
    }
    int run(Op op, const VskEntryLayout& e, const std::string& out, Filetype type = FILETYPE_UNKNOWN)
    {
        return run(op, e.offset, e.size, out, type);
    }

    // The row of the last run checked as Test archive checks it: decoded in memory.
    int check()
    {
        // The observer keeps the status of the last row reported. RunBatch with checkOnly decodes
        // row 0 in memory, and ResultOf turns that status into a DECODE_ code comparable with
        // run()'s.
        struct Seen : BatchObserver {
            void RowDone(const BatchRowResult& r) override { status = r.status; }
            Status status;
        } seen;
        BatchOptions o;
        o.checkOnly = true;
        RunBatch(*m, {0}, o, &seen);
        return ResultOf(seen.status);
    }

    // The decoder's own operation for `op`.
    int call(Op op, uint32_t offset, uint32_t size, const std::string& out, const char* veskname = "CORE.VSK",
             std::string* stdoutText = nullptr)
    {
        int result = 0;
        std::string text = CaptureOut([&] {
            // The decoder takes the output name as a wxString, converted from UTF-8.
            wxString to = wxString::FromUTF8(out);
            const char* wd = workingDir.c_str();
            switch (op) {
            // FILETYPE_UNKNOWN is passed, so these direct calls never convert a bitmap.
            case EXTRACT: result = d.Extract(veskname, offset, size, to, FILETYPE_UNKNOWN, wd); break;
            case LZO: result = d.DecompressToFileLZO(veskname, offset, size, to, FILETYPE_UNKNOWN, wd); break;
            case ZLIB: result = d.DecompressToFileZLIB(veskname, offset, size, to, FILETYPE_UNKNOWN, wd); break;
            }
        });
        if (stdoutText)
            *stdoutText = text;
        return result;
    }
};

TEST_F(DecoderTest, RoundTripsEveryKindWithZeroOneOrTwoDataRecords)
{
    const std::vector<unsigned char> small = Bytes("short text entry");
    const std::vector<unsigned char> large = Content(200000, 7);
    // This covers 3 data-record counts × 3 operations × 3 entries, i.e. 27 extractions, each
    // checked again by check().
    for (int sections : {0, 1, 2}) {
        for (Op op : {EXTRACT, LZO, ZLIB}) {
            SCOPED_TRACE(testing::Message() << "Data records " << sections << ", op " << op);
            VskEntryPlan a{"A.TXT", small, CodeFor(op)}, b{"B.BIN", large, CodeFor(op)}, empty{"E.TXT", {}, CodeFor(op)};
            Built built = build({a, b, empty}, sections);
            // nullptr marks the empty entry, whose output must be an empty file.
            const std::vector<unsigned char>* want[] = {&small, &large, nullptr};
            for (size_t i = 0; i < 3; ++i) {
                std::string out = dir.file("out.bin");
                ASSERT_EQ(run(op, built.entry(i), out), DECODE_OK) << log.text();
                EXPECT_EQ(ReadAll(out), want[i] ? *want[i] : std::vector<unsigned char>()) << "entry " << i;
                EXPECT_EQ(check(), DECODE_OK);
            }
        }
    }
    // The whole log is searched, so no run in any case may log an error.
    EXPECT_EQ(log.text().find("ERROR"), std::string::npos) << log.text();
}

TEST_F(DecoderTest, StandardOutputAndLogLinesOfEachOperation)
{
    Built built = build({{"S.TXT", Bytes("stored"), STORED_CODE_NONE},
                         {"L.TXT", Content(5000), STORED_CODE_LZO},
                         {"Z.TXT", Content(5000), STORED_CODE_ZLIB}});
    std::string out = dir.file("o");
    std::string text;
    ASSERT_EQ(call(EXTRACT, built.entry(0).offset, built.entry(0).size, out, "CORE.VSK", &text), 0);
    char line[128];
    // The expected line is formatted like the decoder's own, as unsigned offset and length.
    std::snprintf(line, sizeof line, "Offset: %u Length: %u\n", built.entry(0).offset, built.entry(0).size);
    EXPECT_EQ(text, std::string(line) + "Unmapping file...\ndone with that!\n");
    // Extract logs the working folder twice on its "Vesk Path" line.
    EXPECT_EQ(log.text(), "Vesk Path = " + workingDir + " = " + workingDir + "<br>\n");

    for (Op op : {LZO, ZLIB}) {
        size_t i = op == LZO ? 1 : 2;
        ASSERT_EQ(call(op, built.entry(i).offset, built.entry(i).size, out, "CORE.VSK", &text), 0);
        // The LZO and zlib operations print a "p = …, path = …" line instead and add nothing after
        // it to standard output.
        EXPECT_EQ(text, "p = " + workingDir + ", path = " + workingDir + "\n");
        EXPECT_EQ(ReadAll(out), Content(5000));
    }
}

TEST_F(DecoderTest, FindsArchiveWhoseNameDiffersInCase)
{
    // The archive is written as CORE.VSK and asked for as core.vsk. The size passed is 0, which
    // the zlib path does not use.
    Built built = build({{"A.TXT", Bytes("abc"), STORED_CODE_ZLIB}});
    std::string out = dir.file("a.txt");
    for (bool program : {true, false}) {
        // The output is removed first, so each pass must create it again.
        std::remove(out.c_str());
        ASSERT_EQ(program ? run(ZLIB, built.entry(0).offset, 0, out, FILETYPE_UNKNOWN, "core.vsk")
                          : call(ZLIB, built.entry(0).offset, 0, out, "core.vsk"),
                  DECODE_OK);
        EXPECT_EQ(ReadAll(out), Bytes("abc"));
    }
}

TEST_F(DecoderTest, MissingArchiveLeavesExistingOutputAlone)
{
    std::string out = dir.file("keep.txt");
    ASSERT_TRUE(WriteBytes(out, Bytes("keep me")));
    for (bool program : {true, false}) {
        for (Op op : {EXTRACT, LZO, ZLIB}) {
            SCOPED_TRACE(testing::Message() << "op " << op << (program ? " through ExtractFile" : " by the decoder"));
            std::string text;
            // Only log lines added by this call are checked.
            size_t before = log.text().size();
            EXPECT_EQ(program ? run(op, 0, 10, out, FILETYPE_UNKNOWN, "GONE.VSK", &text)
                              : call(op, 0, 10, out, "GONE.VSK", &text),
                      DECODE_MISSING_ARCHIVE);
            EXPECT_NE(text.find("Unable to open " + workingDir + "GONE.VSK!\n"), std::string::npos) << text;
            EXPECT_EQ(ReadAll(out), Bytes("keep me"));
            std::string added = log.text().substr(before);
            // Only the EXTRACT operation logs this line; LZO and zlib report the missing archive
            // only on standard output.
            EXPECT_EQ(added.find("Unable to open " + workingDir + "GONE.VSK<br>\n") != std::string::npos, op == EXTRACT)
                << added;
            if (program) {
                EXPECT_EQ(check(), DECODE_MISSING_ARCHIVE);
            }
        }
    }
}

TEST_F(DecoderTest, EmptyArchiveCannotBeMapped)
{
    // A zero-byte CORE.VSK is stored, which cannot be memory mapped; the expected log line carries
    // EINVAL.
    store({});
    std::string out = dir.file("o");
    const std::string mapFailed = "CreateFileMapping() failed! " + std::to_string(EINVAL) + "<br>\n<br>\n";
    const std::string unmapped = "Unable to memory map vesk file! <br>\n";
    EXPECT_EQ(run(EXTRACT, 0, 0, out), DECODE_CANNOT_MAP);
    EXPECT_FALSE(FileExists(out));
    EXPECT_EQ(check(), DECODE_CANNOT_MAP);
    // The decoder's own lines, in their order: its path, the mapping's failure, its own.
    size_t before = log.text().size();
    // The log length is taken first, so the comparison covers only the direct call's lines, in
    // order.
    EXPECT_EQ(call(EXTRACT, 0, 0, out), DECODE_CANNOT_MAP);
    EXPECT_FALSE(FileExists(out));
    EXPECT_EQ(log.text().substr(before),
              "Vesk Path = " + workingDir + " = " + workingDir + "<br>\n" + mapFailed + unmapped);
}

// The damaged-stream rows: the result says so, the output keeps what can be salvaged.
TEST_F(DecoderTest, DamagedZlibKeepsStatedSizeWithFillTail)
{
    std::vector<unsigned char> content = Content(100000, 3);
    Built built = build({{"Z.BIN", content, STORED_CODE_ZLIB}});
    const VskEntryLayout& e = built.entry(0);
    // Wreck the second half of the deflate data.
    for (uint32_t i = e.size / 2; i < e.size - 8; ++i)
        built.bytes[e.dataPos + i] ^= 0x5A;
    store(built.bytes);

    std::string out = dir.file("z.bin");
    EXPECT_EQ(run(ZLIB, e, out), DECODE_DAMAGED);
    std::vector<unsigned char> got = ReadAll(out);
    // The output keeps the stated 100000 bytes even though decoding failed. The first 1000 match
    // the content, and the last byte is checked against 0x02.
    ASSERT_EQ(got.size(), content.size());
    EXPECT_EQ(got.back(), 0x02);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1000, content.begin()));
    std::string logText = log.text();
    // The log line gives the entry's offset and, per the next check, the archive's full path.
    EXPECT_NE(logText.find("ERROR</b>: Damaged entry at offset " + std::to_string(e.offset)), std::string::npos) << logText;
    EXPECT_NE(logText.find(workingDir + "CORE.VSK"), std::string::npos) << logText;
    EXPECT_EQ(check(), DECODE_DAMAGED);
}

TEST_F(DecoderTest, HeaderSizeThatDisagreesWithStreamIsDamage)
{
    std::vector<unsigned char> content = Content(30000, 5);
    struct Case {
        Op op;
        int32_t delta;     // added to the stated uncompressed size
        size_t fileSize;   // expected output length (at most, when the stream overruns for LZO)
    } cases[] = {
        {LZO, +100, 30000},    // stream ends early: the bytes produced
        {LZO, -100, 29900},    // stream wants more room than stated: what fitted
        {ZLIB, +100, 30000},   // stream ends early: what it decoded
        {ZLIB, -100, 29900},   // stated size, all of it decoded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " delta " << c.delta);
        Built built = build({{"X.BIN", content, CodeFor(c.op)}});
        const VskEntryLayout& e = built.entry(0);
        // The entry's first u32 is its stated decoded size; for example 30000 - 100 gives 29900.
        StoreU32(&built.bytes[e.dataPos], uint32_t(content.size() + c.delta));
        store(built.bytes);
        std::string out = dir.file("x.bin"), text;
        EXPECT_EQ(run(c.op, e.offset, e.size, out, FILETYPE_UNKNOWN, "CORE.VSK", &text), DECODE_DAMAGED);
        std::vector<unsigned char> got = ReadAll(out);
        // With a smaller stated size, LZO may stop before filling it, so only an upper bound
        // holds.
        if (c.op == LZO && c.delta < 0)
            ASSERT_LE(got.size(), c.fileSize);
        else
            ASSERT_EQ(got.size(), c.fileSize);
        // Whatever is written must be a prefix of the real content.
        EXPECT_TRUE(std::equal(got.begin(), got.end(), content.begin()));
        uint32_t stated = uint32_t(content.size() + c.delta);
        std::string shortLine = "Uh, only decompressed " + std::to_string(got.size()) + " instead of " +
                                std::to_string(stated) + "!\n";
        // The "Uh, only decompressed" line comes only from LZO and only when the output size
        // differs from the stated one, e.g. 30000 instead of 30100.
        if (c.op == LZO && got.size() != stated)
            EXPECT_NE(text.find(shortLine), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("Uh,"), std::string::npos) << text;
    }
}

TEST_F(DecoderTest, LzoShortInputYieldsBytesProducedAndMessage)
{
    std::vector<unsigned char> content = Content(50000, 9);
    Built built = build({{"L.BIN", content, STORED_CODE_LZO}});
    const VskEntryLayout& e = built.entry(0);
    std::string out = dir.file("l.bin"), text;
    // Half of the stream: the bounded decoder stops where its input ends.
    EXPECT_EQ(run(LZO, e.offset, e.size / 2, out, FILETYPE_UNKNOWN, "CORE.VSK", &text), DECODE_DAMAGED);
    std::vector<unsigned char> got = ReadAll(out);
    ASSERT_LT(got.size(), content.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), content.begin()));
    EXPECT_NE(text.find("Uh, only decompressed " + std::to_string(got.size()) + " instead of 50000!\n"), std::string::npos) << text;
}

TEST_F(DecoderTest, LzoStreamEndingAtArchiveEndIsGood)
{
    // The entry's `size` counts its 8-byte header, so reading `size` bytes from the stream
    // would run 8 bytes past the end of an archive that ends with this entry.
    std::vector<unsigned char> content = Content(40000, 11);
    // The LZO entry is appended after the built archive, so its last byte is the file's last byte.
    Built built = build({{"A.TXT", Bytes("x"), STORED_CODE_NONE}});
    std::vector<unsigned char> body = VskWriter::entryBody({"L.BIN", content, STORED_CODE_LZO});
    uint32_t pos = uint32_t(built.bytes.size());
    built.bytes.insert(built.bytes.end(), body.begin(), body.end());
    store(built.bytes);
    std::string out = dir.file("l.bin");
    // The offset is counted from the data base, and the size is the whole body, header included.
    ASSERT_EQ(run(LZO, pos - built.layout.dataBase, uint32_t(body.size()), out), DECODE_OK) << log.text();
    EXPECT_EQ(ReadAll(out), content);
}

TEST_F(DecoderTest, EntriesOutsideTheArchiveAreRefused)
{
    VskEntryPlan stored{"S.BIN", Content(3000, 1), STORED_CODE_NONE};
    VskEntryPlan lzo{"L.BIN", Content(3000, 2), STORED_CODE_LZO};
    VskEntryPlan zlib{"Z.BIN", Content(3000, 3), STORED_CODE_ZLIB};
    struct Case {
        const char* what;
        Op op;
        int entry;
        int dataSections;
        // Damages the bytes and/or the call's offset and size.
        std::function<void(std::vector<unsigned char>&, const VskLayout&, uint32_t& offset, uint32_t& size)> damage;
    } cases[] = {
        {"table offset", EXTRACT, 0, 1, [](auto& b, auto&, auto&, auto&) { StoreU32(&b[SECTION_TABLE_OFFSET_POS], uint32_t(b.size()) - 2); }},
        {"tiny file", EXTRACT, 0, 1, [](auto& b, auto&, auto&, auto&) { b.resize(20); }},
        {"section count", EXTRACT, 0, 0, [](auto& b, auto& l, auto&, auto&) { StoreU32(&b[l.sectionTablePos], 1000000000); }},
        {"data base", EXTRACT, 0, 1, [](auto& b, auto& l, auto&, auto&) { StoreU32(&b[l.dataRecordPos[0] + 24], 0xFFFFFF00); }},
        {"offset", EXTRACT, 0, 1, [](auto&, auto&, auto& o, auto&) { o = 0xFFFFFFF0; }},
        {"stored size", EXTRACT, 0, 1, [](auto& b, auto&, auto&, auto& s) { s = uint32_t(b.size()); }},
        {"lzo header", LZO, 1, 1, [](auto& b, auto& l, auto& o, auto&) { o = uint32_t(b.size()) - l.dataBase - 4; }},
        {"lzo size", LZO, 1, 1, [](auto& b, auto&, auto&, auto& s) { s = uint32_t(b.size()); }},
        {"zlib header", ZLIB, 2, 1, [](auto& b, auto& l, auto& o, auto&) { o = uint32_t(b.size()) - l.dataBase - 7; }},
        {"zlib compressed size", ZLIB, 2, 1, [](auto& b, auto& l, auto&, auto&) {
             StoreU32(&b[l.directories[0].entries[2].dataPos + 4], uint32_t(b.size())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Built built = build({stored, lzo, zlib}, c.dataSections);
        // The damage may change these, and the log check below looks for the changed offset.
        uint32_t offset = built.entry(c.entry).offset, size = built.entry(c.entry).size;
        c.damage(built.bytes, built.layout, offset, size);
        store(built.bytes);
        std::string out = dir.file("out.bin");
        size_t before = log.text().size();
        // The bitmap type is passed so the conversion path is also refused. No output file may be
        // created.
        EXPECT_EQ(run(c.op, offset, size, out, FILETYPE_BMP), DECODE_OUTSIDE_ARCHIVE);
        EXPECT_FALSE(FileExists(out));
        std::string added = log.text().substr(before);
        EXPECT_NE(added.find("ERROR</b>: Entry at offset " + std::to_string(offset)), std::string::npos) << added;
        EXPECT_NE(added.find("CORE.VSK"), std::string::npos) << added;
        EXPECT_EQ(check(), DECODE_OUTSIDE_ARCHIVE);
    }
}

TEST_F(DecoderTest, StatedSizeBeyondWhatStreamCanHoldIsRefused)
{
    for (Op op : {LZO, ZLIB}) {
        Built built = build({{"X.BIN", Content(2000), CodeFor(op)}});
        const VskEntryLayout& e = built.entry(0);
        // 0xFFFFFFF0 is 4294967280 bytes, far more than a 2000-byte stream can produce, so the row
        // is refused before any output exists.
        StoreU32(&built.bytes[e.dataPos], 0xFFFFFFF0);
        store(built.bytes);
        std::string out = dir.file("x.bin");
        EXPECT_EQ(run(op, e, out), DECODE_DAMAGED);
        EXPECT_FALSE(FileExists(out));
        EXPECT_NE(log.text().find("cannot hold the 4294967280 bytes its header states"), std::string::npos) << log.text();
    }
}

TEST_F(DecoderTest, FailedAllocationIsDamageNotACrash)
{
#ifdef VEZ_UNDER_ASAN
    GTEST_SKIP() << "an address-space limit and AddressSanitizer do not mix";
#endif
    // A stated size of 3 GiB that 3.2 MB of input could in principle produce, decoded with
    // the address space capped so that the buffer cannot be had.
    std::vector<unsigned char> body(8 + 3300000, 0x55);
    // The stated size is 3 << 30 bytes (3 GiB). The body is stored as plain bytes, but run() reads
    // the row as zlib with this hand-written header.
    StoreU32(&body[0], 3u << 30);
    StoreU32(&body[4], 3300000);
    Built built = build({{"X.BIN", body, STORED_CODE_NONE}});
    const VskEntryLayout& e = built.entry(0);
    std::string out = dir.file("x.bin");
    auto child = [&] {
        struct rlimit lim;
        getrlimit(RLIMIT_AS, &lim);
        // The limit is only lowered, to 2 GiB, and never raised.
        rlim_t cap = rlim_t(2) << 30;
        if (lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur > cap)
            lim.rlim_cur = cap;
        setrlimit(RLIMIT_AS, &lim);
        int r = run(ZLIB, e, out);
        // EXPECT_EXIT runs this in a child process, so the lowered limit does not reach other
        // tests. Exit 0 means the run was damaged and left no file.
        std::exit(r == DECODE_DAMAGED && !FileExists(out) ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DecoderTest, WriteFailuresRemoveThePartialFile)
{
    std::vector<unsigned char> content = Content(300000, 4);
    // A 200×200 bitmap converts to 54 + 600 × 200 = 120054 bytes.
    std::vector<unsigned char> bitmap = GameBitmap(200, 200);
    Built built = build({{"S.BIN", content, STORED_CODE_NONE},
                         {"L.BIN", content, STORED_CODE_LZO},
                         {"Z.BIN", content, STORED_CODE_ZLIB},
                         {"P.BMP", bitmap, STORED_CODE_NONE},
                         {"Q.BMP", bitmap, STORED_CODE_ZLIB}});
    struct Case {
        Op op;
        int entry;
        Filetype type;
    } cases[] = {{EXTRACT, 0, FILETYPE_UNKNOWN}, {LZO, 1, FILETYPE_UNKNOWN}, {ZLIB, 2, FILETYPE_UNKNOWN},
                 {EXTRACT, 3, FILETYPE_BMP}, {ZLIB, 4, FILETYPE_BMP}};

    // A device that is always full.
    if (FileExists("/dev/full")) {
        for (const Case& c : cases)
            EXPECT_EQ(run(c.op, built.entry(c.entry), "/dev/full", c.type), DECODE_WRITE_FAILED) << c.op << " " << c.entry;
        // /dev/full must still exist, so removing a partial file must not have deleted the device.
        EXPECT_TRUE(FileExists("/dev/full"));
    }
    // A folder that does not exist.
    for (const Case& c : cases)
        EXPECT_EQ(run(c.op, built.entry(c.entry), dir.file("none/out"), c.type), DECODE_WRITE_FAILED);

    // A regular file that stops growing after 64 KiB: the partial file is removed.
    std::string out = dir.file("partial.bin");
    auto child = [&] {
        // With SIGXFSZ ignored, a write past the size limit returns an error instead of killing
        // the process.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim;
        getrlimit(RLIMIT_FSIZE, &lim);
        // 65536 bytes is less than the 300000-byte content and the 120054-byte converted bitmap,
        // so every case hits the limit.
        lim.rlim_cur = 65536;
        setrlimit(RLIMIT_FSIZE, &lim);
        int bad = 0;
        for (const Case& c : cases) {
            if (run(c.op, built.entry(c.entry), out, c.type) != DECODE_WRITE_FAILED || FileExists(out))
                ++bad;
        }
        // The exit code counts the failed cases; 0 means all passed.
        std::exit(bad);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DecoderTest, BitmapsConvertFromArchiveOrBuffer)
{
    std::vector<unsigned char> bitmap = GameBitmap(5, 3);
    Built built = build({{"P.BMP", bitmap, STORED_CODE_NONE},
                         {"L.BMP", bitmap, STORED_CODE_LZO},
                         {"Z.BMP", bitmap, STORED_CODE_ZLIB}});
    std::string reference = dir.file("reference.bmp");
    // The reference BMP is written straight from the pixel rows, skipping the 8-byte game header.
    CaptureOut([&] { ASSERT_EQ(d.writeBitmap(reference.c_str(), 5, 3, bitmap.data() + 8), 0); });
    const std::vector<unsigned char> bmp = ReadAll(reference);
    // Width 5 needs 15 bytes per line, padded to 16, so 54 + 3 × 16.
    ASSERT_EQ(bmp.size(), 54u + 3 * 16);

    const Op ops[] = {EXTRACT, LZO, ZLIB};
    for (bool convert : {true, false}) {
        // openRow reads this flag inside run(), so each pass builds its manager with or without
        // conversion.
        convertBitmaps = convert;
        for (int i = 0; i < 3; ++i) {
            std::string out = dir.file("out.bmp"), text;
            const VskEntryLayout& e = built.entry(i);
            ASSERT_EQ(run(ops[i], e.offset, e.size, out, FILETYPE_BMP, "CORE.VSK", &text), DECODE_OK);
            EXPECT_EQ(ReadAll(out), convert ? bmp : bitmap) << "op " << ops[i] << " convert " << convert;
            // writeBitmap prints a "Writing" line, so it appears only when the bitmap was
            // converted.
            EXPECT_EQ(text.find("Writing ") != std::string::npos, convert) << text;
        }
    }
    // Another type is never converted.
    convertBitmaps = true;
    std::string out = dir.file("raw.bin");
    ASSERT_EQ(run(EXTRACT, built.entry(0), out, FILETYPE_UNKNOWN), DECODE_OK);
    EXPECT_EQ(ReadAll(out), bitmap);
}

// A picture whose header asks for more than the entry holds has failed: its bytes are
// kept as they lie, and the result and the log say why.
TEST_F(DecoderTest, BitmapLargerThanItsBytesIsWrittenUnconvertedAndFails)
{
    std::vector<unsigned char> truncated = GameBitmap(64, 64);
    // A 64-pixel row is 128 bytes, so this keeps the 8-byte header and all but the last byte of
    // the 64 rows.
    truncated.resize(8 + 64 * 128 - 1);   // one byte short of its last row
    std::vector<unsigned char> tiny = Bytes("BMP");   // not even a header
    Built built = build({{"T.BMP", truncated, STORED_CODE_NONE},
                         {"U.BMP", truncated, STORED_CODE_LZO},
                         {"V.BMP", tiny, STORED_CODE_ZLIB}});
    struct Case {
        Op op;
        int entry;
        const std::vector<unsigned char>* bytes;
    } cases[] = {{EXTRACT, 0, &truncated}, {LZO, 1, &truncated}, {ZLIB, 2, &tiny}};
    for (const Case& c : cases) {
        std::string out = dir.file("t.bmp"), text;
        size_t before = log.text().size();
        const VskEntryLayout& e = built.entry(c.entry);
        ASSERT_EQ(run(c.op, e.offset, e.size, out, FILETYPE_BMP, "CORE.VSK", &text), DECODE_DAMAGED);
        // The entry's bytes are written as they lie, and writeBitmap never runs.
        EXPECT_EQ(ReadAll(out), *c.bytes);
        EXPECT_EQ(text.find("Writing "), std::string::npos);
        std::string added = log.text().substr(before);
        EXPECT_NE(added.find("<font color=\"orange\"><b>ERROR</b>: Bitmap at offset " + std::to_string(e.offset)),
                  std::string::npos) << added;
        EXPECT_NE(added.find("written unconverted"), std::string::npos) << added;
    }
}

TEST_F(DecoderTest, ZlibIgnoresSizeArgument)
{
    std::vector<unsigned char> content = Content(10000);
    Built built = build({{"Z.BIN", content, STORED_CODE_ZLIB}});
    // Sizes of 0, 1 and 0xFFFFFFFF all give the same output, so the zlib path takes its length
    // from the entry's own header.
    for (uint32_t size : {0u, 1u, 0xFFFFFFFFu}) {
        std::string out = dir.file("z.bin");
        ASSERT_EQ(run(ZLIB, built.entry(0).offset, size, out), DECODE_OK);
        EXPECT_EQ(ReadAll(out), content);
    }
}

TEST_F(DecoderTest, FopenCITriesLowerCaseName)
{
    // Relative names: the whole name is lowered, and the temporary folder's may not be.
    ScopedCwd cwd(dir.path());
    // The paths are relative to the temporary folder, so only the given name's case is lowered,
    // not the folder's.
    ASSERT_EQ(mkdir("data", 0755), 0);
    ASSERT_TRUE(WriteBytes("data/readme.txt", Bytes("hi")));
    // The file is stored in lower case but asked for in mixed case; it is found once the whole
    // name is lowered.
    FILE* f = d.fopenCI("Data/README.TXT", "rb");
    ASSERT_NE(f, nullptr);
    char buf[4] = {};
    EXPECT_EQ(std::fread(buf, 1, 3, f), 2u);
    EXPECT_STREQ(buf, "hi");
    std::fclose(f);
    // nullptr comes back when neither the given nor the lower-case name exists.
    EXPECT_EQ(d.fopenCI("Data/MISSING.TXT", "rb"), nullptr);
}

} // namespace
