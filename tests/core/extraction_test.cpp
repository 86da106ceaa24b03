// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction driver: output paths, options, the decoder it picks and its lines.
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "archive/extraction.h"
#include "engine/batch.h"
#include "format/safename.h"
#include "archive/veskmanager.h"
#include "archive_fixtures.h"
#include "decode/decompressor.h"
#include "support/logger.h"
#include "testutil.h"

namespace {

// Stands in for the window: records what the driver shows and answers boxes from a script.
class RecordingFrontEnd : public VeskFrontEnd {
public:
    // Keeps every status text in order so a test can check the last one shown; the flag argument
    // is ignored.
    void ShowProgress(const wxString& text, bool) override { progress.push_back(text.ToStdString()); }
    // Records the message and its kind, then takes the next scripted answer from the front of
    // answers; once the script is used up, every further box is answered 0.
    int ShowErrorBox(const wxString& message, int kind) override
    {
        boxes.push_back(message.ToStdString());
        kinds.push_back(kind);
        int answer = answers.empty() ? 0 : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return answer;
    }
    std::vector<std::string> progress;
    std::vector<std::string> boxes;
    std::vector<int> kinds;
    // Consumed front first, one answer per box shown.
    std::vector<int> answers;  // 0 OK, 1 Cancel
};

// A game bitmap of the given size in which every pixel holds the same 16-bit value.
std::vector<unsigned char> GameBitmap(uint16_t width, uint16_t height, uint16_t pixel)
{
    return MakeGameBitmap(width, height, [pixel](unsigned, unsigned) { return pixel; });
}

class ExtractionTest : public ::testing::Test {
protected:
    // Swaps the global logger for one writing log.html in the temporary folder, so logText can
    // read what the driver logged; TearDown deletes it and puts the saved logger back, so no test
    // may keep the pointer past its end.
    void SetUp() override
    {
        savedLogger = logger;
        logger = new ZRLogger(dir.file("log.html").c_str());
    }
    void TearDown() override
    {
        delete logger;
        logger = savedLogger;
    }

    // Opens an archive of the given entries, written as ARCHIVE.VSK in the temporary folder.
    int open(VeskManager& m, std::vector<VskEntryPlan> entries, VskLayout* layout = nullptr)
    {
        VskWriter w;
        VskDirectoryPlan d;
        d.entries = std::move(entries);
        w.addDirectory(d);
        archivePath = dir.file("ARCHIVE.VSK");
        EXPECT_TRUE(w.writeFile(archivePath, layout));
        // Starts at -99 so that a result the lambda never assigned stands apart from any real
        // return code.
        int result = -99;
        // The second argument is the archive's display name, which later messages such as "Unable
        // to open ARCHIVE.VSK!" quote; console output from opening is swallowed.
        CaptureOut([&] { result = m.OpenCoreVesk(archivePath.c_str(), "ARCHIVE.VSK"); });
        return result;
    }

    // A null path lets the driver build the output path from the chosen folder and the entry's
    // name, while a given path is used as it is.
    int extract(VeskManager& m, int index, const char* path = nullptr)
    {
        int result = -99;
        CaptureOut([&] { result = m.ExtractFile(index, path); });
        return result;
    }

    // Flushes first so that lines still held by the logger reach log.html before the file is read.
    std::string logText() { logger->Flush(); return ReadText(dir.file("log.html")); }

    TempDir dir;
    std::string archivePath;
    ZRLogger* savedLogger = nullptr;
};

// With no archive open, extracting one entry returns EXTRACT_NO_TABLE and extracting a type counts
// zero, with nothing printed and no status shown.
TEST_F(ExtractionTest, WithoutAnArchiveNothingHappens)
{
    RecordingFrontEnd ui;
    VeskManager m(&ui);
    std::string out = CaptureOut([&] {
        EXPECT_EQ(m.ExtractFile(0, nullptr), EXTRACT_NO_TABLE);
        EXPECT_EQ(m.ExtractAllOfType(FILETYPE_BMP), 0);
    });
    EXPECT_EQ(out, "");
    EXPECT_TRUE(ui.progress.empty());
}

TEST_F(ExtractionTest, DecoderChoiceFollowsCompressionTypeAndOptions)
{
    // The tail after 500 repeated bytes checks that the end of the text survives decoding.
    const std::string text = std::string(500, 'a') + "tail";
    const std::vector<unsigned char> bitmap = GameBitmap(2, 2, 0xFFFF);
    // Code 7 matches none of the named codes, yet index 3 is still expected to come out as the
    // plain text.
    std::vector<VskEntryPlan> entries = {
        Entry("Z.TXT", text, STORED_CODE_ZLIB),
        Entry("L.TXT", text, STORED_CODE_LZO),
        Entry("S.TXT", text, STORED_CODE_NONE),
        Entry("U.TXT", text, 7),
    };
    // Entries 4, 5 and 6 are the same bitmap stored uncompressed, with zlib and with LZO.
    for (uint32_t code : {STORED_CODE_NONE, STORED_CODE_ZLIB, STORED_CODE_LZO}) {
        VskEntryPlan e;
        e.name = "PIC" + std::to_string(code) + ".BMP";
        e.content = bitmap;
        e.storedCode = code;
        entries.push_back(e);
    }
    RecordingFrontEnd ui;
    VeskManager m(&ui);
    ASSERT_EQ(open(m, entries), 0);
    m.SetExtractToPath(dir.path() + "/out");
    ASSERT_EQ(mkdir((dir.path() + "/out").c_str(), 0755), 0);
    auto output = [&](int i) { return ReadAll(dir.path() + "/out/" + m.GetFilename(i)); };
    // The entry's bytes as the writer put them into the archive, before any decoding.
    auto stored = [&](int i) { return VskWriter::entryBody(entries[i]); };

    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(extract(m, i), 0) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(output(i), Bytes(text)) << i;
    for (int i = 4; i < 7; ++i) {
        std::vector<unsigned char> bmp = output(i);
        ASSERT_EQ(bmp.size(), 54u + 2 * 8) << i;  // two rows of 6 pixel bytes and 2 padding bytes
        EXPECT_EQ(bmp[0], 'B');
        // Pixel data begins at offset 54, right after the header whose size is checked above.
        EXPECT_EQ(bmp[54], 0xF8);
        EXPECT_EQ(bmp[55], 0xFC);
    }

    // Decompression off: compressed entries, bitmaps included, are copied as they lie.
    CaptureOut([&] { m.DisableOption(OPT_DECOMPRESS); });
    // Entries 0 and 1 are the compressed texts and 5 and 6 the compressed bitmaps; with
    // decompression off, each output must equal its stored body.
    for (int i : {0, 1, 5, 6}) {
        ASSERT_EQ(extract(m, i), 0);
        EXPECT_EQ(output(i), stored(i)) << i;
    }
    // Conversion off: a stored bitmap keeps its own bytes.
    CaptureOut([&] { m.DisableOption(OPT_CONVERT_BITMAPS); });
    // Entry 4 is stored uncompressed, so with conversion off its output is the original game
    // bitmap rather than a converted BMP.
    ASSERT_EQ(extract(m, 4), 0);
    EXPECT_EQ(output(4), bitmap);
}

TEST_F(ExtractionTest, OptionLinesAndDecoderFlag)
{
    // A null front end is accepted; each option change prints the old value, the operator, the bit
    // and the new value.
    VeskManager m(nullptr);
    EXPECT_EQ(m.options, 3u);
    EXPECT_TRUE(m.decompressor->convertBitmaps);
    // Setting a bit that is already set prints the line but leaves the options at 3.
    EXPECT_EQ(CaptureOut([&] { m.EnableOption(1); }), "3 | 1 = 3\n");
    EXPECT_EQ(CaptureOut([&] { m.DisableOption(2); }), "3 & ~2 = 1\n");
    // Clearing 2 also clears the decompressor's convertBitmaps flag, so the options and the
    // decoder stay in step.
    EXPECT_FALSE(m.decompressor->convertBitmaps);
    EXPECT_EQ(m.options, 1u);
}

TEST_F(ExtractionTest, OutputPathsStayInsideTheChosenFolder)
{
    RecordingFrontEnd ui;
    VeskManager m(&ui);
    // The names are a plain one, one with a parent step, ".." itself, one with both kinds of
    // separator, and an empty one.
    ASSERT_EQ(open(m, {Entry("MUSIC.WAV", "m"), Entry("../ESCAPE.TXT", "e"), Entry("..", "d"),
                       Entry("a\\b/C.TXT", "c"), Entry("", "n")}),
              0);
    {
        // No folder chosen: the current folder.
        ScopedCwd cwd(dir.path());
        // With no folder chosen, the output path is the bare entry name, relative to the current
        // folder set just above.
        std::string out = CaptureOut([&] { EXPECT_EQ(m.ExtractFile(0, nullptr), 0); });
        EXPECT_NE(out.find("Path is MUSIC.WAV!\n"), std::string::npos) << out;
        EXPECT_EQ(ReadText(dir.file("MUSIC.WAV")), "m");
    }
    std::string folder = dir.path() + "/out";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    m.SetExtractToPath(folder);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(extract(m, i), 0) << i;
    EXPECT_EQ(ReadText(folder + "/MUSIC.WAV"), "m");
    // Each separator becomes "_", so "../ESCAPE.TXT" turns into a single component, and ".." and
    // "" become "_.." and "_", which name files rather than folders.
    EXPECT_EQ(ReadText(folder + "/.._ESCAPE.TXT"), "e");
    EXPECT_EQ(ReadText(folder + "/_.."), "d");
    EXPECT_EQ(ReadText(folder + "/a_b_C.TXT"), "c");
    EXPECT_EQ(ReadText(folder + "/_"), "n");
    // Nothing was written into the parent of the chosen folder.
    EXPECT_FALSE(FileExists(dir.file("ESCAPE.TXT")));

    // A path given by the caller is used as it is.
    std::string scratch = dir.file("scratch.bin");
    ASSERT_EQ(extract(m, 0, scratch.c_str()), 0);
    EXPECT_EQ(ReadText(scratch), "m");
    // The status names the entry, not the path the caller gave.
    EXPECT_EQ(ui.progress.back(), "Done! MUSIC.WAV");
}

TEST(SafeEntryName, EveryNameBecomesOneComponent)
{
    struct Case {
        const char* name;
        const char* safe;
    } cases[] = {
        {"MUSIC.WAV", "MUSIC.WAV"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"..\\WIN.INI", ".._WIN.INI"},
        {"/abs", "_abs"},
        {"..", "_.."},
        {".", "_."},
        {"", "_"},
        {"TAB\tNL\n.TXT", "TAB_NL_.TXT"},
        {"CAF\xC9.TXT", "CAF\xC3\x89.TXT"},  // Latin-1 from the game's code page, as UTF-8
        {"CAF\xC3\x89.TXT", "CAF\xC3\x89.TXT"},
        {"DEL\x7F.TXT", "DEL_.TXT"},
        {"NEL\x85.TXT", "NEL_.TXT"},           // a C1 control character from the code page
        {"NEL\xC2\x85.TXT", "NEL_.TXT"},       // the same, written as UTF-8
        {"\xC2\x80\xC2\x9F\xC2\xA0.TXT", "__\xC2\xA0.TXT"},  // the C1 range ends before U+00A0
    };
    // Separators and control characters (DEL and the C1 range, in either encoding) become "_";
    // ".", ".." and "" gain or become "_"; a lone Latin-1 byte is re-encoded as UTF-8, while valid
    // UTF-8 passes unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(SafeEntryName(c.name), c.safe) << c.name;
}

TEST_F(ExtractionTest, ArchiveWhoseOwnNameIsNotUtf8)
{
    VskWriter w;
    VskDirectoryPlan d;
    d.entries = {Entry("A.TXT", "alpha", STORED_CODE_ZLIB)};
    w.addDirectory(d);
    const std::string name = "T\xFF.VSK";  // Latin-1, as a Windows game would have named it
    archivePath = dir.file(name);
    ASSERT_TRUE(w.writeFile(archivePath));
    VeskManager m(nullptr);
    // The same Latin-1 name serves as the display name, and opening must still succeed.
    CaptureOut([&] { ASSERT_EQ(m.OpenCoreVesk(archivePath.c_str(), name.c_str()), 0); });
    m.SetExtractToPath(dir.path());
    EXPECT_EQ(extract(m, 0), 0);
    EXPECT_EQ(ReadText(dir.file("A.TXT")), "alpha");
}

TEST_F(ExtractionTest, MissingArchiveAsksAndCancelStops)
{
    std::vector<VskEntryPlan> bitmaps;
    for (int i = 0; i < 10; ++i)
        bitmaps.push_back(Entry("P" + std::to_string(i) + ".BMP", "x"));
    // 0 answers every box with OK and 1 answers the first box with Cancel.
    for (int answerOk : {0, 1}) {
        RecordingFrontEnd ui;
        VeskManager m(&ui);
        ASSERT_EQ(open(m, bitmaps), 0);
        m.SetExtractToPath(dir.path());
        // Removed after opening, so the table is loaded but each row's read of the archive fails.
        ASSERT_EQ(unlink(archivePath.c_str()), 0);
        if (answerOk == 0)
            ui.answers.assign(10, 0);
        else
            ui.answers = {1};
        int count = 0;
        CaptureOut([&] { count = m.ExtractAllOfType(FILETYPE_BMP); });
        // The count is of rows tried rather than files written, since none is written: ten when
        // every box gets OK, one when Cancel stops after the first row.
        EXPECT_EQ(count, answerOk == 0 ? 10 : 1);
        ASSERT_FALSE(ui.boxes.empty());
        EXPECT_EQ(ui.boxes[0], "Unable to open ARCHIVE.VSK!\n\nPlease check that the file exists.");
        EXPECT_EQ(ui.kinds[0], 1);
        // The last status is that of the last row tried, P9 when every box gets OK and P0 after
        // Cancel.
        EXPECT_EQ(ui.progress.back(), answerOk == 0 ? "Extracting P9.BMP..." : "Extracting P0.BMP...");
        EXPECT_FALSE(FileExists(dir.file("P0.BMP")));
    }
}

TEST_F(ExtractionTest, FailuresAreReportedNotPassedOffAsDone)
{
    VskLayout layout;
    RecordingFrontEnd ui;
    VeskManager m(&ui);
    std::vector<VskEntryPlan> entries = {Entry("GOOD.WAV", "good"), Entry("BAD.WAV", "bad")};
    VskWriter w;
    VskDirectoryPlan d;
    d.entries = entries;
    w.addDirectory(d);
    // build returns the bytes and fills layout, giving the position of each entry record so the
    // test can edit one.
    std::vector<unsigned char> bytes = w.build(&layout);
    // The second entry claims data far beyond the end of its archive.
    StoreU32(bytes.data() + layout.directories[0].entries[1].recordPos + ENTRY_OFFSET_POS, 0x7fff0000);
    archivePath = dir.file("ARCHIVE.VSK");
    ASSERT_TRUE(WriteBytes(archivePath, bytes));
    CaptureOut([&] { ASSERT_EQ(m.OpenCoreVesk(archivePath.c_str(), "ARCHIVE.VSK"), 0); });
    m.SetExtractToPath(dir.path());

    // The failed row returns the decoder's code, shows "Failed!", leaves no file behind and logs
    // the entry's name.
    EXPECT_EQ(extract(m, 1), DECODE_OUTSIDE_ARCHIVE);
    EXPECT_EQ(ui.progress.back(), "Failed! BAD.WAV");
    EXPECT_FALSE(FileExists(dir.file("BAD.WAV")));
    EXPECT_NE(logText().find("Unable to extract BAD.WAV"), std::string::npos);

    int count = 0;
    CaptureOut([&] { count = m.ExtractAllOfType(FILETYPE_WAV); });
    // Both WAV rows count even though one fails, and the failure gives a single summary box at the
    // end, worded for one entry and pointing to log.html.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ReadText(dir.file("GOOD.WAV")), "good");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0], "1 entry could not be extracted.\n\nlog.html lists it.");
}

TEST_F(ExtractionTest, ReportErrorLogsAndMapsTheAnswer)
{
    RecordingFrontEnd ui;
    VeskManager m(&ui);
    // Only two answers are scripted, because kind 5 shows no box and so takes none.
    ui.answers = {1, 0};
    std::string out = CaptureOut([&] {
        EXPECT_EQ(m.ReportError("first <b>", 1), 1);
        EXPECT_EQ(m.ReportError("second", 0), 0);
        // Kinds 1 and 0 pass back the answer from the box, while kind 5 returns -1; every call
        // prints "Reporting error!".
        EXPECT_EQ(m.ReportError("third", 5), -1);
    });
    EXPECT_EQ(out, "Reporting error!\nReporting error!\nReporting error!\n");
    EXPECT_EQ(ui.boxes.size(), 2u);
    // The log wraps the message after a bold ERROR and escapes the HTML in the message text.
    EXPECT_NE(logText().find("<b>ERROR</b>: first &lt;b&gt;</font>"), std::string::npos);
}

} // namespace

// Sees each row begin while the driver runs it: what the log, the status and the output
// folder held at that moment.
class RowStartWatcher : public BatchObserver {
public:
    // log is called at each row start, so every snapshot holds the log file as it was then.
    RowStartWatcher(RecordingFrontEnd& ui, std::function<std::string()> log) : ui(ui), log(std::move(log)) {}
    void RowStarted(const BatchRowResult& row) override
    {
        Seen seen;
        // A row without a table row is recorded with an empty name.
        seen.name = row.row ? row.row->filename : "";
        seen.status = ui.progress.empty() ? "" : ui.progress.back();
        seen.log = log();
        // True if the row's output file already exists when the row starts.
        seen.outputThere = FileExists(row.outPath);
        starts.push_back(seen);
    }
    void RowDone(const BatchRowResult&) override { ++done; }
    struct Seen {
        std::string name, status, log;
        bool outputThere;
    };
    std::vector<Seen> starts;
    int done = 0;

private:
    RecordingFrontEnd& ui;
    std::function<std::string()> log;
};

TEST_F(ExtractionTest, ARowsOpeningLinesComeWhenItsWorkBegins)
{
    // Large enough that a row is still at work when the next has been handed out.
    std::string big(3 << 20, 'x');
    // The value only chooses between three one-row calls and a single three-row call.
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        RecordingFrontEnd ui;
        VeskManager m(&ui);
        ASSERT_EQ(open(m, {Entry("ONE.WAV", big), Entry("TWO.WAV", big, STORED_CODE_ZLIB), Entry("THREE.WAV", "3")}),
                  0);
        std::string out = dir.file("out" + std::to_string(threads));
        ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
        RowStartWatcher watcher(ui, [this] { return ReadText(dir.file("log.html")); });
        std::string console = CaptureOut([&] {
            if (threads == 1) {
                // The one-row path of the commands.
                for (int i = 0; i < 3; ++i)
                    m.ExtractRowsInto({i}, out, ExistingFiles::Overwrite, &watcher);
            } else {
                m.ExtractRowsInto({0, 1, 2}, out, ExistingFiles::Overwrite, &watcher);
            }
        });
        // Each row must report its start and its end exactly once.
        ASSERT_EQ(watcher.starts.size(), 3u);
        EXPECT_EQ(watcher.done, 3);
        for (const RowStartWatcher::Seen& seen : watcher.starts) {
            SCOPED_TRACE(seen.name);
            EXPECT_EQ(seen.status, "Extracting " + seen.name + "...");
            // On one thread the row begins before any byte is written; on several, its
            // start is told once its thread has taken it up.
            if (threads == 1) {
                EXPECT_FALSE(seen.outputThere);
            }
        }
        // The first row's lines are in the log, flushed, before its work.
        const std::string& first = watcher.starts[0].log;
        EXPECT_NE(first.find("Extracting ONE.WAV<br>"), std::string::npos);
        EXPECT_NE(first.find("Path is " + out + "/ONE.WAV<br>"), std::string::npos);
        EXPECT_NE(first.find("Vesk Path = "), std::string::npos);
        // Each row's lines stay together, in table order, whatever ran at the same time.
        std::string log = logText();
        size_t at = 0;
        // Each search starts just past the previous match, so these lines must appear in this
        // order.
        for (const char* line : {"Extracting ONE.WAV<br>", "Path is ", "Vesk Path = ", "Extracting TWO.WAV<br>",
                                 "Path is ", "Extracting THREE.WAV<br>", "Path is ", "Vesk Path = "}) {
            size_t next = log.find(line, at);
            ASSERT_NE(next, std::string::npos) << line << " after " << at << " in\n" << log;
            at = next + 1;
        }
        size_t lines = 0;
        // The console gets one "Path is " line per row.
        for (size_t p = console.find("Path is "); p != std::string::npos; p = console.find("Path is ", p + 1))
            ++lines;
        EXPECT_EQ(lines, 3u);
        // On the console, ONE.WAV's status line comes before "index = 0", which comes before
        // TWO.WAV's status line.
        EXPECT_LT(console.find("Extracting ONE.WAV..."), console.find("index = 0"));
        EXPECT_LT(console.find("index = 0"), console.find("Extracting TWO.WAV..."));
        logger->Flush();
        // Flushed first so no buffered line lands after the truncation; the emptied log lets the
        // second pass search from the start.
        ASSERT_EQ(truncate(dir.file("log.html").c_str(), 0), 0);
    }
}

TEST_F(ExtractionTest, AMissingArchiveFileIsTriedAgainForEachRow)
{
    RecordingFrontEnd ui;
    VeskManager m(&ui);
    ASSERT_EQ(open(m, {Entry("A.WAV", "a"), Entry("B.WAV", "b"), Entry("C.WAV", "c")}), 0);
    std::string saved = dir.file("saved.vsk");
    // Moved away after opening, so the first row's read of the archive fails.
    ASSERT_EQ(rename(archivePath.c_str(), saved.c_str()), 0);
    std::string out = dir.file("out");
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    // The user puts the file back while the box is up, then answers OK.
    int asked = 0;
    ExtractRowsResult run;
    CaptureOut([&] {
        // Stands in for the box: puts the file back and answers 0, which is OK.
        run = m.ExtractRowsInto({0, 1, 2}, out, ExistingFiles::Overwrite, nullptr, [&](const wxString&) {
            ++asked;
            EXPECT_EQ(rename(saved.c_str(), archivePath.c_str()), 0);
            return 0;
        });
    });
    // Only row A fails and asks; after OK, rows B and C open the archive afresh and succeed, and A
    // is not tried again, which leaves two written.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(run.written, 2);
    EXPECT_FALSE(FileExists(out + "/A.WAV"));
    EXPECT_EQ(ReadText(out + "/B.WAV"), "b");
    EXPECT_EQ(ReadText(out + "/C.WAV"), "c");
}

TEST_F(ExtractionTest, TheMappingsLogLineBelongsToItsRow)
{
    RecordingFrontEnd ui;
    VeskManager m(&ui);
    ASSERT_EQ(open(m, {Entry("A.WAV", "a"), Entry("B.WAV", "b")}), 0);
    // An empty file cannot be mapped.
    ASSERT_EQ(truncate(archivePath.c_str(), 0), 0);
    m.SetExtractToPath(dir.path());
    CaptureOut([&] { m.ExtractRows({0, 1}, nullptr); });
    std::string log = logText();
    // The expected line carries the value of EINVAL as a number.
    const std::string mapping = "CreateFileMapping() failed! " + std::to_string(EINVAL) + "<br>\n";
    size_t at = 0;
    for (const char* row : {"A.WAV", "B.WAV"}) {
        SCOPED_TRACE(row);
        for (const std::string& line : {std::string("Extracting ") + row + "<br>", std::string("Vesk Path = "),
                                        mapping, std::string("Unable to memory map vesk file!")}) {
            size_t next = log.find(line, at);
            ASSERT_NE(next, std::string::npos) << line << " in\n" << log;
            // Moving past each whole match means every row must have its own copy of each line, in
            // order.
            at = next + line.size();
        }
    }
    // No third mapping line exists, so each row logs it exactly once.
    EXPECT_EQ(log.find(mapping, at), std::string::npos) << "once a row";
}

TEST_F(ExtractionTest, ExtractAllOfATypeWithoutRowsLeavesTheStatusAlone)
{
    RecordingFrontEnd ui;
    VeskManager m(&ui);
    ASSERT_EQ(open(m, {Entry("A.WAV", "a")}), 0);
    m.SetExtractToPath(dir.path());
    // A first extraction puts something into the status, so that an unchanged status can be seen
    // afterwards.
    CaptureOut([&] { m.ExtractAllOfType(FILETYPE_WAV); });
    ASSERT_FALSE(ui.progress.empty());
    size_t shown = ui.progress.size();
    int count = -1;
    CaptureOut([&] { count = m.ExtractAllOfType(FILETYPE_BMP); });
    EXPECT_EQ(count, 0);
    // Finding no rows of the type returns 0 and shows no new status line.
    EXPECT_EQ(ui.progress.size(), shown);
}
