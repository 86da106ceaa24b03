// SPDX-License-Identifier: GPL-2.0-or-later
// The batch path against the per-entry decoder: same results, same bytes, for every kind
// of row and every combination of the two options.
#include <atomic>
#include <climits>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/archiveguard.h"
#include "engine/batch.h"
#include "archive/batch.h"
#include "archive/extraction.h"
#include "archive/veskmanager.h"
#include "archive_fixtures.h"
#include "decode/decompressor.h"
#include "log_capture.h"
#include "support/consolelines.h"
#include "support/orderedpool.h"
#include "pngread.h"
#include "testutil.h"

namespace {

std::vector<unsigned char> Noisy(size_t n, unsigned seed)
{
    std::vector<unsigned char> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        v[i] = (i / 50) % 2 ? uint8_t(x >> 24) : uint8_t("vesk batch "[i % 11]);
    }
    return v;
}

std::vector<unsigned char> Picture(uint16_t width, uint16_t height)
{
    return MakeGameBitmap(width, height, [](unsigned r, unsigned c) { return uint16_t(r * 1500 + c * 77); });
}

// Collects what a run reports.
class Recorder : public BatchObserver {
public:
    void RowDone(const BatchRowResult& row) override { rows.push_back(row); }
    bool StopRequested() override { return stopAfter >= 0 && int(rows.size()) >= stopAfter; }
    std::vector<BatchRowResult> rows;
    int stopAfter = -1;
};

class BatchTest : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log{dir.file("log.html")};

    void open(VeskManager& m, const VskWriter& w, const std::string& name = "BATCH.VSK")
    {
        ASSERT_TRUE(w.writeFile(dir.file(name)));
        int r = -99;
        CaptureOut([&] { r = m.OpenCoreVesk(dir.file(name).c_str(), name.c_str()); });
        ASSERT_EQ(r, 0);
    }

    static std::vector<int> AllRows(const VeskManager& m)
    {
        std::vector<int> rows;
        for (int i = 0; i < m.fileCount; ++i)
            rows.push_back(i);
        return rows;
    }

    static std::string Folder(const std::string& base, const std::string& name)
    {
        std::string f = base + "/" + name;
        mkdir(f.c_str(), 0755);
        return f;
    }
};

// Every kind of row there is: stored, LZO and zlib, game bitmaps in each, streams that
// decode short or not at all, an entry beyond the archive's end, a bitmap whose header
// asks for more than it holds, an unknown compression code, an empty entry, and rows
// whose archive file is missing.
VskWriter EveryKindOfRow()
{
    VskDirectoryPlan d = Directory({
        {"S.TXT", Noisy(3000, 1), STORED_CODE_NONE},
        {"L.TXT", Noisy(20000, 2), STORED_CODE_LZO},
        {"Z.TXT", Noisy(20000, 3), STORED_CODE_ZLIB},
        {"P.BMP", Picture(7, 5), STORED_CODE_NONE},
        {"PL.BMP", Picture(9, 4), STORED_CODE_LZO},
        {"PZ.BMP", Picture(6, 6), STORED_CODE_ZLIB},
        {"DL.TXT", Noisy(9000, 4), STORED_CODE_LZO},
        {"DZ.TXT", Noisy(9000, 5), STORED_CODE_ZLIB},
        {"FAR.WAV", Noisy(100, 6), STORED_CODE_NONE},
        {"BIG.BMP", Picture(4, 4), STORED_CODE_ZLIB},
        {"U.TXT", Noisy(50, 7), 7},
        {"E.TXT", {}, STORED_CODE_NONE},
    });
    VskDirectoryPlan other = Directory({Entry("GONE.WAV", "lost"), Entry("GONE.BMP", "lost")}, "OTHER.VSK");
    other.dataHere = false;
    VskWriter w;
    w.addDirectory(d);
    w.addDirectory(other);
    return w;
}

// The bytes of EveryKindOfRow with its damage done.
std::vector<unsigned char> Damaged(const VskWriter& w)
{
    VskLayout layout;
    std::vector<unsigned char> bytes = w.build(&layout);
    const auto& e = layout.directories[0].entries;
    StoreU32(&bytes[e[6].dataPos], LoadU32(&bytes[e[6].dataPos]) + 100);       // LZO: stream ends early
    for (uint32_t i = e[7].size / 2; i < e[7].size - 4; ++i)                   // zlib: second half wrecked
        bytes[e[7].dataPos + i] ^= 0x5a;
    StoreU32(&bytes[e[8].recordPos + ENTRY_OFFSET_POS], 0x7ffffff0);           // beyond the end
    return bytes;
}

TEST_F(BatchTest, EveryKindOfRowComesOutAsThePerEntryDecoderWritesIt)
{
    VskWriter w = EveryKindOfRow();
    // BIG.BMP's header claims 1000 rows it does not hold.
    std::vector<unsigned char> bytes = Damaged(w);
    ASSERT_TRUE(WriteBytes(dir.file("BATCH.VSK"), bytes));
    VeskManager m(nullptr);
    int opened = -99;
    CaptureOut([&] { opened = m.OpenCoreVesk(dir.file("BATCH.VSK").c_str(), "BATCH.VSK"); });
    ASSERT_EQ(opened, 0);
    ASSERT_EQ(m.fileCount, 14);
    std::vector<int> rows = AllRows(m);

    struct Options {
        bool decompress, convert;
    } combos[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const Options& o : combos) {
        std::string tag = std::string(o.decompress ? "d" : "-") + (o.convert ? "c" : "-");
        SCOPED_TRACE(tag);
        // The per-entry decoder, as the window's Extract runs it.
        std::string ref = Folder(dir.path(), "ref" + tag);
        CaptureOut([&] {
            m.DisableOption(OPT_DECOMPRESS | OPT_CONVERT_BITMAPS);
            m.EnableOption((o.decompress ? OPT_DECOMPRESS : 0) | (o.convert ? OPT_CONVERT_BITMAPS : 0));
        });
        m.SetExtractToPath(wxString::FromUTF8(ref.c_str()));
        std::vector<int> want;
        CaptureOut([&] {
            for (int i : rows)
                want.push_back(m.ExtractFile(i, nullptr));
        });
        for (int i : {0, 1, 2, 3, 4, 5, 9, 10, 11})
            EXPECT_EQ(want[i], 0) << m.GetFilename(i);
        EXPECT_EQ(want[6], o.decompress ? DECODE_DAMAGED : 0);
        EXPECT_EQ(want[7], o.decompress ? DECODE_DAMAGED : 0);
        EXPECT_EQ(want[8], DECODE_OUTSIDE_ARCHIVE);
        EXPECT_EQ(want[12], DECODE_MISSING_ARCHIVE);

        for (unsigned threads : {1u, 3u}) {
            SCOPED_TRACE(threads);
            BatchOptions bo;
            bo.decompress = o.decompress;
            bo.convertBitmaps = o.convert;
            bo.threads = threads;
            bo.maxBytesInFlight = threads == 1 ? bo.maxBytesInFlight : 1;   // one decoded entry at a time
            bo.outputDir = Folder(dir.path(), "batch" + tag + std::to_string(threads));
            Recorder seen;
            std::string console = CaptureOut([&] {
                BatchSummary s = RunBatch(m, rows, bo, &seen);
                EXPECT_EQ(s.done, 14);
                EXPECT_EQ(s.missing, 2);
                EXPECT_FALSE(s.stopped);
            });
            EXPECT_EQ(console, "");   // rows run on threads say nothing on the console
            ASSERT_EQ(seen.rows.size(), rows.size());
            EXPECT_EQ(FilesIn(bo.outputDir), FilesIn(ref));
            for (size_t i = 0; i < rows.size(); ++i) {
                const BatchRowResult& r = seen.rows[i];
                std::string name = m.GetFilename(rows[i]);
                SCOPED_TRACE(name);
                EXPECT_EQ(r.index, rows[i]);
                EXPECT_EQ(ResultOf(r.status), want[i]);
                EXPECT_EQ(r.status.Text().empty(), ResultOf(r.status) == 0) << r.status.Text();
                EXPECT_EQ(r.outPath, bo.outputDir + "/" + name);
                EXPECT_EQ(ReadAll(r.outPath), ReadAll(ref + "/" + name));
                if (FileExists(r.outPath)) {
                    EXPECT_EQ(r.bytes, ReadAll(r.outPath).size());
                }
            }
            EXPECT_EQ(seen.rows[12].status.Text(), "the archive file OTHER.VSK cannot be opened");
        }

        // In memory, row by row, and checked without writing.
        for (int i : rows) {
            SCOPED_TRACE(m.GetFilename(i));
            std::vector<unsigned char> got;
            bool truncated = true;
            std::string reason;
            int r = DecodeRowToMemory(m, i, o.decompress, o.convert, UINT64_MAX, got, truncated, reason);
            EXPECT_EQ(r, want[i]);
            EXPECT_FALSE(truncated);
            EXPECT_EQ(reason.empty(), r == 0);
            EXPECT_EQ(got, ReadAll(ref + "/" + m.GetFilename(i)));
        }
        BatchOptions check;
        check.checkOnly = true;
        check.decompress = o.decompress;
        check.convertBitmaps = o.convert;
        check.threads = 2;
        check.outputDir = Folder(dir.path(), "none" + tag);
        Recorder checked;
        RunBatch(m, rows, check, &checked);
        EXPECT_TRUE(FilesIn(check.outputDir).empty());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(ResultOf(checked.rows[i].status), want[i]) << m.GetFilename(rows[i]);
            EXPECT_EQ(checked.rows[i].outPath, "");
        }
    }
}

TEST_F(BatchTest, RowsComeBackInTheOrderAskedForAndBadRowsFailAlone)
{
    VskWriter w;
    std::vector<VskEntryPlan> entries;
    for (int i = 0; i < 30; ++i)
        entries.push_back({"F" + std::to_string(i) + ".TXT", Noisy(1000 + 97 * i, i), i % 2 ? STORED_CODE_ZLIB : STORED_CODE_LZO});
    w.addDirectory(Directory(entries));
    VeskManager m(nullptr);
    open(m, w);

    std::vector<int> rows = {29, 3, -1, 3, 17, 30, 0};
    BatchOptions o;
    o.threads = 4;
    o.outputDir = Folder(dir.path(), "out");
    Recorder seen;
    BatchSummary s = RunBatch(m, rows, o, &seen);
    ASSERT_EQ(seen.rows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(seen.rows[i].index, rows[i]);
    EXPECT_EQ(ResultOf(seen.rows[2].status), EXTRACT_BAD_INDEX);
    EXPECT_EQ(ResultOf(seen.rows[5].status), EXTRACT_BAD_INDEX);
    EXPECT_EQ(s.failed, 2);
    EXPECT_EQ(ReadAll(dir.file("out/F17.TXT")), Noisy(1000 + 97 * 17, 17));

    VeskManager none(nullptr);
    Recorder nothing;
    RunBatch(none, {0, 1}, o, &nothing);
    ASSERT_EQ(nothing.rows.size(), 2u);
    EXPECT_EQ(ResultOf(nothing.rows[0].status), EXTRACT_NO_TABLE);
}

// Entries of the same name in one run write one output file: as with one row after the
// other, the last of them decides what the file holds, however the threads meet. Rows of
// many sizes under one name make two writers at once tear the file.
TEST_F(BatchTest, SameNameRowsWriteInTableOrder)
{
    std::vector<VskEntryPlan> entries;
    for (int i = 0; i < 120; ++i) {
        size_t size = (i % 3 == 0) ? 200000 : 3000 + 17 * i;
        entries.push_back({"SAME.TXT", Noisy(size, i), i % 2 ? STORED_CODE_ZLIB : STORED_CODE_NONE});
    }
    entries.push_back({"SAME.TXT", Noisy(1234, 999), STORED_CODE_LZO});
    VskWriter w;
    w.addDirectory(Directory(entries));
    VeskManager m(nullptr);
    open(m, w);
    for (int run = 0; run < 5; ++run) {
        BatchOptions o;
        o.threads = 4;
        o.outputDir = Folder(dir.path(), "out" + std::to_string(run));
        BatchSummary s = RunBatch(m, AllRows(m), o, nullptr);
        EXPECT_EQ(s.failed, 0);
        ASSERT_EQ(ReadAll(o.outputDir + "/SAME.TXT"), Noisy(1234, 999)) << "run " << run;
    }
}

TEST_F(BatchTest, StopFinishesTheRowsInProgressAndLeavesNoOtherFile)
{
    VskWriter w;
    std::vector<VskEntryPlan> entries;
    for (int i = 0; i < 200; ++i)
        entries.push_back({"F" + std::to_string(i) + ".BIN", Noisy(20000, i), STORED_CODE_ZLIB});
    w.addDirectory(Directory(entries));
    VeskManager m(nullptr);
    open(m, w);
    for (unsigned threads : {1u, 3u}) {
        BatchOptions o;
        o.threads = threads;
        o.outputDir = Folder(dir.path(), "out" + std::to_string(threads));
        Recorder seen;
        seen.stopAfter = 5;
        BatchSummary s = RunBatch(m, AllRows(m), o, &seen);
        EXPECT_TRUE(s.stopped);
        ASSERT_GE(seen.rows.size(), 5u);
        ASSERT_LT(seen.rows.size(), 200u);
        std::set<std::string> reported;
        for (size_t i = 0; i < seen.rows.size(); ++i) {
            EXPECT_EQ(seen.rows[i].index, int(i));
            EXPECT_EQ(ResultOf(seen.rows[i].status), 0);
            reported.insert("F" + std::to_string(i) + ".BIN");
        }
        // Every file there was reported and is whole.
        EXPECT_EQ(FilesIn(o.outputDir), reported);
        EXPECT_EQ(ReadAll(o.outputDir + "/F4.BIN"), Noisy(20000, 4));
    }
}

TEST_F(BatchTest, WriteErrorFailsItsRowAndTheRunGoesOn)
{
    VskWriter w;
    w.addDirectory(Directory({Entry("A.TXT", "a"), Entry("B.TXT", std::string(900, 'b'), STORED_CODE_ZLIB),
                              {"C.BMP", Picture(3, 3), STORED_CODE_NONE}, Entry("D.TXT", "d")}));
    VeskManager m(nullptr);
    open(m, w);
    std::string out = Folder(dir.path(), "out");
    // Folders in the way of two outputs.
    Folder(out, "B.TXT");
    Folder(out, "C.BMP");
    BatchOptions o;
    o.threads = 2;
    o.outputDir = out;
    Recorder seen;
    BatchSummary s = RunBatch(m, AllRows(m), o, &seen);
    EXPECT_EQ(s.failed, 2);
    EXPECT_EQ(s.missing, 0);
    std::vector<int> results;
    for (const BatchRowResult& r : seen.rows)
        results.push_back(ResultOf(r.status));
    EXPECT_EQ(results, (std::vector<int>{0, DECODE_WRITE_FAILED, DECODE_WRITE_FAILED, 0}));
    EXPECT_EQ(ReadText(out + "/D.TXT"), "d");
    EXPECT_NE(log.text().find("Unable to extract B.TXT: the output file cannot be written"), std::string::npos)
        << log.text();

    // An output folder that does not exist would fail every row the same way: the run
    // stops at the first, for that reason.
    o.outputDir = dir.file("missing/folder");
    Recorder none;
    BatchSummary gone = RunBatch(m, AllRows(m), o, &none);
    EXPECT_EQ(gone.stopped, none.rows.size() < 4u);   // rows already started are finished
    EXPECT_EQ(gone.stoppedBy.Text(), "the output file cannot be written: No such file or directory");
    EXPECT_EQ(gone.failed, int(none.rows.size()));
}

TEST_F(BatchTest, NeverReplacesAnArchiveOfTheOpenTable)
{
    VskWriter other;
    other.addDirectory(Directory({Entry("X.TXT", "x")}));
    ASSERT_TRUE(other.writeFile(dir.file("sound.vsk")));
    VskWriter w;
    w.addDirectory(Directory({Entry("SELF.VSK", std::string(5000, 's')),
                              Entry("SELF.VSK", std::string(5000, 'z'), STORED_CODE_ZLIB),
                              Entry("sound.vsk", "sound", STORED_CODE_LZO), Entry("FINE.TXT", "fine")}));
    VskDirectoryPlan elsewhere = Directory({Entry("X.TXT", "x")}, "SOUND.VSK");
    elsewhere.dataHere = false;
    w.addDirectory(elsewhere);
    VeskManager m(nullptr);
    open(m, w, "SELF.VSK");
    const std::vector<unsigned char> self = ReadAll(dir.file("SELF.VSK"));
    const std::vector<unsigned char> sound = ReadAll(dir.file("sound.vsk"));

    BatchOptions o;
    o.threads = 2;
    o.outputDir = dir.path();
    Recorder seen;
    BatchSummary s = RunBatch(m, AllRows(m), o, &seen);
    EXPECT_EQ(s.failed, 3);
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(ResultOf(seen.rows[i].status), DECODE_WRITE_FAILED) << i;
        EXPECT_EQ(seen.rows[i].status.Text(), kReplacesArchiveReason) << i;
    }
    EXPECT_EQ(ReadAll(dir.file("SELF.VSK")), self);
    EXPECT_EQ(ReadAll(dir.file("sound.vsk")), sound);
    EXPECT_EQ(ReadText(dir.file("FINE.TXT")), "fine");
    EXPECT_EQ(ReadText(dir.file("X.TXT")), "x");
}

TEST_F(BatchTest, MemoryDecodeKeepsAtMostTheLimit)
{
    std::vector<unsigned char> text = Noisy(300, 1);
    std::vector<unsigned char> pic = Picture(10, 10);
    VskWriter w;
    w.addDirectory(Directory({{"T.TXT", text, STORED_CODE_LZO}, {"P.BMP", pic, STORED_CODE_NONE}}));
    VeskManager m(nullptr);
    open(m, w);
    std::vector<unsigned char> whole;
    bool truncated;
    std::string reason;
    ASSERT_EQ(DecodeRowToMemory(m, 1, true, true, UINT64_MAX, whole, truncated, reason), 0);
    ASSERT_EQ(whole.size(), 54u + 10 * 32);   // header and ten rows of 30 bytes padded to 32

    struct Case {
        int row;
        uint64_t limit;
        size_t kept;
        bool truncated;
    } cases[] = {
        {0, 0, 0, true}, {0, 10, 10, true}, {0, 300, 300, false}, {0, 1000, 300, false},
        {1, 54, 54, true}, {1, 100, 100, true}, {1, whole.size(), whole.size(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " " << c.limit);
        std::vector<unsigned char> got = {1, 2, 3};
        ASSERT_EQ(DecodeRowToMemory(m, c.row, true, true, c.limit, got, truncated, reason), 0);
        EXPECT_EQ(got.size(), c.kept);
        EXPECT_EQ(truncated, c.truncated);
        const std::vector<unsigned char>& full = c.row == 0 ? text : whole;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), full.begin()));
    }
    std::vector<unsigned char> got;
    EXPECT_EQ(DecodeRowToMemory(m, 2, true, true, 10, got, truncated, reason), EXTRACT_BAD_INDEX);
    EXPECT_EQ(reason, "no such row");
}

TEST(OrderedPool, ReportsInOrderAndStopsAfterTheItemsStarted)
{
    for (unsigned threads : {1u, 2u, 5u}) {
        for (int stopAt : {-1, 0, 7}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, stop at " << stopAt);
            std::vector<int> prepared(100, 0), worked(100, 0), reported, started;
            std::atomic<int> running{0};
            // Item 3 waits, for a while, until its start has been told: a start told only
            // after the work would be late.
            std::atomic<bool> thirdToldStarted{false};
            bool thirdSawItsStart = false;
            OrderedPool pool;
            pool.threads = threads;
            pool.window = 8;
            pool.prepare = [&](size_t i) { prepared[i] = 1; };
            pool.started = [&](size_t i) {
                EXPECT_EQ(prepared[i], 1);
                started.push_back(int(i));
                if (i == 3)
                    thirdToldStarted = true;
            };
            pool.work = [&](size_t i) {
                EXPECT_EQ(prepared[i], 1);
                ++running;
                if (i == 3) {
                    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                    while (!thirdToldStarted && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    thirdSawItsStart = thirdToldStarted;
                }
                std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 300));
                worked[i] = 1;
                --running;
            };
            pool.report = [&](size_t i) {
                EXPECT_EQ(worked[i], 1);
                // Told as begun, once, before it is reported.
                EXPECT_GT(started.size(), i);
                reported.push_back(int(i));
            };
            pool.stop = [&] { return stopAt >= 0 && int(reported.size()) >= stopAt; };
            size_t n = pool.Run(100);
            EXPECT_EQ(n, reported.size());
            for (size_t i = 0; i < reported.size(); ++i)
                EXPECT_EQ(reported[i], int(i));
            // Starts are told in order, and only of items that were then reported.
            ASSERT_EQ(started.size(), reported.size());
            for (size_t i = 0; i < started.size(); ++i)
                EXPECT_EQ(started[i], int(i));
            if (n > 3) {
                EXPECT_TRUE(thirdSawItsStart);
            }
            // Whatever was worked on was reported; nothing runs after Run returns.
            int workedCount = 0;
            for (int w : worked)
                workedCount += w;
            EXPECT_EQ(size_t(workedCount), reported.size());
            EXPECT_EQ(running.load(), 0);
            if (stopAt < 0)
                EXPECT_EQ(n, 100u);
            else
                EXPECT_LT(n, 100u);
        }
    }
}

TEST(ConsoleLines, CanBeTurnedOffAndSentElsewhere)
{
    VeskManager m(nullptr);
    EXPECT_EQ(CaptureOut([&] { m.EnableOption(OPT_DECOMPRESS); }), "3 | 1 = 3\n");
    SetConsoleLines(nullptr);
    EXPECT_EQ(CaptureOut([&] { m.EnableOption(OPT_DECOMPRESS); }), "");
    TempDir dir;
    FILE* f = std::fopen(dir.file("lines").c_str(), "w");
    SetConsoleLines(f);
    m.DisableOption(OPT_DECOMPRESS);
    std::fclose(f);
    SetConsoleLines(stdout);
    EXPECT_EQ(ReadText(dir.file("lines")), "3 & ~1 = 2\n");
}

} // namespace

// A picture whose header asks for more rows than the entry holds fails on every path
// that converts it, with the sizes in the reason; without conversion it is just bytes.
TEST_F(BatchTest, PictureThatCannotBeConvertedFailsWithItsSizes)
{
    std::vector<unsigned char> shortPicture = Picture(64, 64);
    shortPicture.resize(8 + 64 * 128 - 1);
    VskWriter w;
    w.addDirectory(Directory({Entry("SHORT.BMP", std::string(shortPicture.begin(), shortPicture.end())),
                              Entry("PACKED.BMP", std::string(shortPicture.begin(), shortPicture.end()),
                                    STORED_CODE_ZLIB)}));
    ASSERT_TRUE(w.writeFile(dir.file("PIC.VSK")));
    VeskManager m(nullptr);
    CaptureOut([&] { ASSERT_EQ(m.OpenCoreVesk(dir.file("PIC.VSK").c_str(), "PIC.VSK"), 0); });
    const std::string reason = "the picture cannot be converted: 64 x 64 pixels need 8200 bytes, only 8199 are there";

    struct Case {
        const char* what;
        bool checkOnly;
        bool convert;
        Code code;
    } cases[] = {
        {"test", true, true, Code::BadPicture},
        {"extract converting", false, true, Code::BadPicture},
        {"extract as stored bytes", false, false, Code::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchOptions o;
        o.checkOnly = c.checkOnly;
        o.convertBitmaps = c.convert;
        o.outputDir = dir.path();
        Recorder seen;
        BatchSummary s = RunBatch(m, AllRows(m), o, &seen);
        ASSERT_EQ(seen.rows.size(), 2u);
        EXPECT_EQ(s.failed, c.code == Code::Ok ? 0 : 2);
        for (const BatchRowResult& r : seen.rows) {
            EXPECT_EQ(r.status.code, c.code) << r.index;
            if (c.code != Code::Ok) {
                EXPECT_EQ(r.status.Text(), reason);
            }
            if (!c.checkOnly) {   // nothing is lost: the bytes are there as they lie
                EXPECT_EQ(ReadAll(r.outPath), shortPicture);
            }
        }
    }
    // The driver gives the damaged entry's result and its reason.
    std::string out = dir.file("one.bmp");
    int result = 0;
    CaptureOut([&] { result = m.ExtractFile(0, out.c_str()); });
    EXPECT_EQ(result, DECODE_DAMAGED);
    EXPECT_EQ(m.LastExtractReason(), reason);
}

// A write failure that will fail every later row too stops the run after the rows in
// progress, with the system's reason; one that belongs to its row does not.
TEST_F(BatchTest, LastingWriteFailureStopsTheRunWithTheSystemsReason)
{
    VskWriter w;
    std::vector<VskEntryPlan> entries;
    // More rows than a run of three threads holds in progress, so that a stop shows.
    for (int i = 0; i < 400; ++i)
        entries.push_back(Entry("R" + std::to_string(100 + i) + ".TXT", std::string(500, char('a' + i % 26)),
                                i % 2 ? STORED_CODE_ZLIB : STORED_CODE_NONE));
    w.addDirectory(Directory(entries));
    VeskManager m(nullptr);
    open(m, w);

    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> prepare;   // the output folder, readied
        bool stops;
        const char* reason;
    } cases[] = {
        {"disk full", [](const std::string& out) {
             mkdir(out.c_str(), 0755);
             EXPECT_EQ(symlink("/dev/full", (out + "/R105.TXT").c_str()), 0);
             return out;
         }, true, "the output file cannot be written: No space left on device"},
        {"output folder gone", [](const std::string& out) { return out + "/gone"; }, true,
         "the output file cannot be written: No such file or directory"},
        {"one output in the way", [](const std::string& out) {
             mkdir(out.c_str(), 0755);
             mkdir((out + "/R105.TXT").c_str(), 0755);
             return out;
         }, false, "the output file cannot be written: Is a directory"},
    };
    for (unsigned threads : {1u, 3u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
            std::string out = c.prepare(dir.file(std::string("out-") + c.what[0] + std::to_string(threads)));
            BatchOptions o;
            o.outputDir = out;
            o.threads = threads;
            Recorder seen;
            BatchSummary s = RunBatch(m, AllRows(m), o, &seen);
            EXPECT_EQ(s.stopped, c.stops);
            EXPECT_EQ(s.stoppedBy.Text(), c.stops ? c.reason : "");
            int told = 0;
            for (const BatchRowResult& r : seen.rows) {
                if (!r.status.Ok() && !r.sameAsStop) {
                    ++told;
                    EXPECT_EQ(r.status.Text(), c.reason);
                }
            }
            EXPECT_EQ(told, 1) << "one failure is told, the rest repeat it";
            if (c.stops) {
                EXPECT_LT(seen.rows.size(), entries.size());
            } else {
                EXPECT_EQ(seen.rows.size(), entries.size());
                EXPECT_EQ(FilesIn(out).size(), entries.size());
            }
        }
    }
}

// An archive shortened by another program while a run reads it: the rows that can no
// longer be read fail with a clear reason and leave nothing half written, the process
// lives on, and the rows read before are whole. A FIFO as one output holds the run
// while the archive is cut.
TEST_F(BatchTest, ArchiveShortenedDuringTheRunFailsTheRowsPastTheCut)
{
    const size_t kEntry = 256 * 1024;
    VskWriter w;
    std::vector<VskEntryPlan> entries;
    for (int i = 0; i < 10; ++i) {
        std::string content(kEntry, '\0');
        uint32_t x = uint32_t(i + 1) * 2654435761u;
        for (char& ch : content) {
            x = x * 1103515245u + 12345u;
            ch = char(x >> 24);
        }
        entries.push_back(Entry("E" + std::to_string(i) + ".BIN", content, i % 2 ? STORED_CODE_ZLIB : STORED_CODE_NONE));
    }
    w.addDirectory(Directory(entries));
    VeskManager m(nullptr);
    open(m, w, "CUT.VSK");
    std::string out = dir.file("out");
    mkdir(out.c_str(), 0755);
    ASSERT_EQ(mkfifo((out + "/E3.BIN").c_str(), 0644), 0);

    std::thread cutter([&] {
        // Opening the FIFO for reading waits for the run to open it for writing.
        int fifo = ::open((out + "/E3.BIN").c_str(), O_RDONLY);
        ASSERT_GE(fifo, 0);
        ASSERT_EQ(truncate(dir.file("CUT.VSK").c_str(), off_t(2 * kEntry)), 0);
        char sink[65536];
        while (read(fifo, sink, sizeof sink) > 0) {
        }
        close(fifo);
    });
    BatchOptions o;
    o.outputDir = out;
    o.threads = 1;
    Recorder seen;
    BatchSummary s = RunBatch(m, AllRows(m), o, &seen);
    cutter.join();

    ASSERT_EQ(seen.rows.size(), entries.size());
    EXPECT_FALSE(s.stopped);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(seen.rows[size_t(i)].status.Ok()) << i;
        EXPECT_EQ(ReadAll(out + "/E" + std::to_string(i) + ".BIN"), entries[size_t(i)].content) << i;
    }
    // E3 was decoded before its output opened; what it wrote came from memory.
    EXPECT_TRUE(seen.rows[3].status.Ok());
    for (size_t i = 4; i < entries.size(); ++i) {
        EXPECT_EQ(seen.rows[i].status.Text(), "the archive changed while it was being read") << i;
        EXPECT_FALSE(FileExists(out + "/E" + std::to_string(i) + ".BIN")) << i;
    }
}

// What a run does with output files that are already there: the file left or replaced,
// the new one beside it under the first free number, and rows of one name in one run
// meeting the policy as if they ran one after another.
static void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST_F(BatchTest, ExistingFilesAreReplacedSkippedOrKeptBeside)
{
    VskWriter w;
    w.addDirectory(Directory({Entry("A.TXT", "new a"), Entry("B.TXT", "new b"), Entry("A.TXT", "second a"),
                              Entry("NOEXT", "new n"), Entry(".HIDDEN", "new h")}));
    VeskManager m(nullptr);
    open(m, w);

    struct Case {
        ExistingFiles existing;
        // file name -> bytes afterwards; "" for no such file
        std::vector<std::pair<std::string, std::string>> after;
        int skipped;
    };
    const Case cases[] = {
        {ExistingFiles::Overwrite,
         {{"A.TXT", "second a"}, {"A (2).TXT", "taken"}, {"B.TXT", "new b"}, {"NOEXT", "new n"}, {".HIDDEN", "new h"}}, 0},
        {ExistingFiles::Skip,
         {{"A.TXT", "old a"}, {"A (2).TXT", "taken"}, {"B.TXT", "new b"}, {"NOEXT", "old n"}, {".HIDDEN", "new h"}}, 3},
        {ExistingFiles::KeepBoth,
         {{"A.TXT", "old a"}, {"A (2).TXT", "taken"}, {"A (3).TXT", "new a"}, {"A (4).TXT", "second a"},
          {"B.TXT", "new b"}, {"NOEXT", "old n"}, {"NOEXT (2)", "new n"}, {".HIDDEN", "new h"},
          {".HIDDEN (2)", ""}}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        std::string out = Folder(dir.path(), "policy" + std::to_string(n++));
        WriteText(out + "/A.TXT", "old a");
        WriteText(out + "/A (2).TXT", "taken");
        WriteText(out + "/NOEXT", "old n");
        BatchOptions o;
        o.threads = 3;
        o.outputDir = out;
        o.existing = c.existing;
        Recorder seen;
        BatchSummary s = RunBatch(m, AllRows(m), o, &seen);
        EXPECT_EQ(s.failed, 0);
        EXPECT_EQ(s.skipped, c.skipped);
        for (const auto& [name, bytes] : c.after) {
            if (bytes.empty())
                EXPECT_FALSE(FileExists(out + "/" + name)) << name;
            else
                EXPECT_EQ(ReadText(out + "/" + name), bytes) << name;
        }
        for (const BatchRowResult& r : seen.rows) {
            if (r.skipped) {
                EXPECT_TRUE(r.status.Ok());
                EXPECT_EQ(r.bytes, 0u);
            }
        }
    }
}

// A numbered name that no longer fits a path fails its row rather than writing elsewhere.
TEST_F(BatchTest, KeepBothNameThatDoesNotFitFailsItsRow)
{
    // A folder whose path leaves room for "A.TXT" exactly, and not for "A (2).TXT".
    std::string deep = dir.path();
    const size_t want = PATH_MAX - 1 - std::string("/A.TXT").size();
    while (deep.size() < want) {
        size_t part = std::min<size_t>(200, want - deep.size() - 1);
        if (want - deep.size() - 1 - part == 1)  // never leave a remainder with no room for "/x"
            --part;
        deep = Folder(deep, std::string(part, 'd'));
    }
    ASSERT_EQ(deep.size(), want);
    VskWriter w;
    w.addDirectory(Directory({Entry("A.TXT", "x")}));
    VeskManager m(nullptr);
    open(m, w);
    std::string full = deep + "/A.TXT";
    WriteText(full, "there");
    BatchOptions o;
    o.outputDir = deep;
    o.existing = ExistingFiles::KeepBoth;
    Recorder seen;
    BatchSummary s = RunBatch(m, {0}, o, &seen);
    ASSERT_EQ(seen.rows.size(), 1u);
    EXPECT_EQ(seen.rows[0].status.code, Code::PathTooLong);
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(ReadText(full), "there");
}

TEST(FreeOutputName, NumbersBeforeTheExtensionOfTheLastPart)
{
    struct Case {
        std::string path;
        std::set<std::string> taken;
        std::string expected;
    } cases[] = {
        {"out/A.TXT", {}, "out/A.TXT"},
        {"out/A.TXT", {"out/A.TXT"}, "out/A (2).TXT"},
        {"out/A.TXT", {"out/A.TXT", "out/A (2).TXT", "out/A (3).TXT"}, "out/A (4).TXT"},
        {"out/A.TAR.GZ", {"out/A.TAR.GZ"}, "out/A.TAR (2).GZ"},
        {"out.d/NOEXT", {"out.d/NOEXT"}, "out.d/NOEXT (2)"},
        {"out/.HIDDEN", {"out/.HIDDEN"}, "out/.HIDDEN (2)"},
        {"A.TXT", {"A.TXT"}, "A (2).TXT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FreeOutputName(c.path, [&](const std::string& p) { return c.taken.count(p) != 0; }), c.expected)
            << c.path;
}

// The manager's run into a chosen folder counts what was written, skipped and failed, and
// names the first row that was not written; the output folder stays as it was.
TEST_F(BatchTest, ManagerRunIntoAFolderCountsWrittenSkippedAndFailed)
{
    VskDirectoryPlan other = Directory({Entry("GONE.TXT", "lost")}, "OTHER.VSK");
    other.dataHere = false;
    VskWriter w;
    w.addDirectory(Directory({Entry("A.TXT", "new a"), Entry("B.TXT", "new b")}));
    w.addDirectory(other);
    VeskManager m(nullptr);
    open(m, w);
    m.SetExtractToPath("elsewhere");
    std::string out = Folder(dir.path(), "into");
    WriteText(out + "/A.TXT", "old a");
    int asked = 0;
    ExtractRowsResult r;
    CaptureOut([&] {
        r = m.ExtractRowsInto(AllRows(m), out, ExistingFiles::Skip, nullptr, [&](const wxString&) {
            ++asked;
            return 0;
        });
    });
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(r.attempted, 3);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r.firstFailure, "GONE.TXT: the archive file cannot be opened");
    EXPECT_EQ(ReadText(out + "/A.TXT"), "old a");
    EXPECT_EQ(ReadText(out + "/B.TXT"), "new b");
    EXPECT_EQ(m.extractToPath, "elsewhere");
}

// The window's decode: game bitmaps as the pixels their files hold, other rows and
// pictures that cannot be converted as their bytes, through one mapping per archive
// file that survives the file being shortened under it.
TEST_F(BatchTest, ViewDecodeGivesPixelsOrBytesThroughOneSharedMapping)
{
    std::vector<unsigned char> cut = Picture(20, 20);
    cut.resize(100);
    VskWriter w;
    // The text is long enough that the pictures lie pages past a cut at its start.
    w.addDirectory(Directory({{"T.TXT", Noisy(30000, 1), STORED_CODE_ZLIB},
                              {"P.BMP", Picture(7, 5), STORED_CODE_NONE},
                              {"PL.BMP", Picture(9, 4), STORED_CODE_LZO},
                              {"PZ.BMP", Picture(6, 6), STORED_CODE_ZLIB},
                              {"CUT.BMP", cut, STORED_CODE_LZO}}));
    VeskManager m(nullptr);
    open(m, w);
    SharedArchives archives;
    for (SharedArchives* shared : {static_cast<SharedArchives*>(nullptr), &archives}) {
        for (bool fullRange : {false, true}) {
            for (int row = 1; row <= 3; ++row) {
                SCOPED_TRACE(testing::Message() << row << (fullRange ? " full range" : "") << (shared ? " shared" : ""));
                PictureOptions colours;
                colours.fullRange = fullRange;
                std::vector<unsigned char> bmp;
                bool truncated;
                std::string reason;
                ASSERT_EQ(DecodeRowToMemory(m, row, true, true, UINT64_MAX, bmp, truncated, reason, colours), 0);
                RgbPicture file;
                ASSERT_TRUE(ReadBmp(bmp, file));
                ShownEntry shown;
                ASSERT_TRUE(DecodeForView(m.Table(), row, 1 << 20, fullRange, shown, shared).Ok());
                ASSERT_FALSE(shown.picture.Empty());
                EXPECT_TRUE(shown.bytes.empty());
                EXPECT_EQ(shown.picture.Width(), file.width);
                EXPECT_EQ(shown.picture.Height(), file.height);
                RgbView v = shown.picture.View();
                EXPECT_EQ(std::vector<unsigned char>(v.data, v.data + RgbSize(v.width, v.height)), file.rgb);
                // Pixels that would outgrow the limit are not converted: the entry's bytes instead.
                ASSERT_TRUE(DecodeForView(m.Table(), row, RgbSize(v.width, v.height) - 1, fullRange, shown, shared).Ok());
                EXPECT_TRUE(shown.picture.Empty());
                EXPECT_TRUE(shown.truncated);
                EXPECT_TRUE(shown.pictureTooLarge);
                EXPECT_EQ(shown.bytes.size(), 8 + file.height * GameBitmapRowLength(file.width));
            }
        }
        ShownEntry shown;
        ASSERT_TRUE(DecodeForView(m.Table(), 0, 1 << 20, false, shown, shared).Ok());
        EXPECT_EQ(shown.bytes, Noisy(30000, 1));
        EXPECT_TRUE(shown.picture.Empty());
        // A damaged picture fails with its reason and keeps its bytes to show.
        Status bad = DecodeForView(m.Table(), 4, 1 << 20, false, shown, shared);
        EXPECT_EQ(bad.code, Code::BadPicture);
        EXPECT_NE(bad.Text().find("20 x 20 pixels need 808 bytes, only 100 are there"), std::string::npos) << bad.Text();
        EXPECT_EQ(shown.bytes, cut);
    }

    // Shortened under the shared mapping: the row fails, the process lives on, and once
    // the file is whole again the next row maps it afresh.
    const std::string path = dir.file("BATCH.VSK");
    ASSERT_EQ(truncate(path.c_str(), 64), 0);
    ShownEntry shown;
    EXPECT_EQ(DecodeForView(m.Table(), 3, 1 << 20, false, shown, &archives).code, Code::ArchiveChanged);
    ASSERT_TRUE(w.writeFile(path));
    EXPECT_TRUE(DecodeForView(m.Table(), 3, 1 << 20, false, shown, &archives).Ok());
    EXPECT_FALSE(shown.picture.Empty());
}
