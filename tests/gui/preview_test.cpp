// SPDX-License-Identifier: GPL-2.0-or-later
// The Preview command with a stub viewer: a script that records its arguments and a copy
// of the file it was given. The temporary folder of every test holds blanks, quotes and a
// backslash, so the scratch path reaches the viewer as one argument or not at all.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <chrono>
#include <cstdlib>

#include <wx/cmdline.h>

#include "app/previewprocess.h"
#include "archive/extraction.h"
#include "decode/decompressor.h"
#include "gui_fixture.h"

namespace {

// Builds a game bitmap as the decoder reads it: an 8-byte header whose 16-bit values at offsets 4
// and 6 hold height and width, then height rows of 2 bytes a pixel, each padded to a multiple of 4
// bytes. BitmapOf(3, 2) takes 8 + 8 * 2 = 24 bytes.
std::string BitmapOf(unsigned width, unsigned height)
{
    // Rounds 2 * width up to a multiple of 4: width 3 gives (6 + 3) & ~3 = 8, and width 2 gives 4.
    unsigned rowLength = (2 * width + 3) & ~3u;
    std::vector<unsigned char> v(8 + size_t(rowLength) * height, 0);
    StoreU16(&v[4], uint16_t(height));
    StoreU16(&v[6], uint16_t(width));
    // The byte i * 13 is cut to 8 bits, so the pattern changes from byte to byte and a conversion
    // that moves or drops pixels shows in the compared copy.
    for (size_t i = 8; i < v.size(); ++i)
        v[i] = static_cast<unsigned char>(i * 13);
    return std::string(v.begin(), v.end());
}

// The BMP a game bitmap converts to, from a decoder of its own.
std::vector<unsigned char> Converted(const std::string& game, const std::string& path)
{
    // Reads the width from offset 6 and the height from offset 4, the layout BitmapOf writes. The
    // decoder's printed output is swallowed, and the file it wrote is read back as the copy the
    // viewer should get.
    CDecompressor d(nullptr);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(game.data());
    CaptureOut([&] { d.writeBitmap(path.c_str(), LoadU16(b + 6), LoadU16(b + 4), b + 8); });
    return ReadAll(path);
}

// Splits at each newline and drops any text after the last one; nothing is lost here because the
// stub's printf ends every argument with a newline.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

// Counts occurrences, overlapping ones included, since each search starts one past the last hit:
// "aa" occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// One start of the stub: the arguments it was given and what the file held.
struct ViewerRun {
    // One entry for each line the stub printed, so an argument holding blanks or quotes is kept
    // whole.
    std::vector<std::string> args;
    // The bytes the stub copied from its last argument while the scratch file still existed.
    std::vector<unsigned char> copy;
};

// Each test gets its own TMPDIR, a folder whose name holds blanks, both quote kinds and a
// backslash, so every scratch path must survive quoting. Viewers are played by a shell script that
// drops its records in a folder of its own. SetUp saves TMPDIR, the preview grace and the viewer
// table, and TearDown puts them back.
class PreviewTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        tmp = dir.file("tmp dir 'q' \"dq\" back\\slash");
        records = dir.file("records");
        // mkdir fails if the folder already exists, so the ASSERT stops the test rather than
        // letting it read a stale record folder.
        ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(records.c_str(), 0700), 0);
        // Whether TMPDIR was set at all is kept apart from its value, so TearDown can unset it
        // again instead of leaving it empty.
        const char* old = std::getenv("TMPDIR");
        hadTmpdir = old != nullptr;
        if (old)
            oldTmpdir = old;
        setenv("TMPDIR", tmp.c_str(), 1);
        setenv("STUB_SLEEP", "0", 1);
        // Each test's scratch folder in its own temporary folder.
        RemovePreviewScratch();
        oldGrace = ZRPreviewProcess::Grace();
        // With a zero grace every viewer outlives it, so each scratch file goes when its viewer
        // ends. QuickViewerLeavesItsFileUntilTheApplicationExits raises the grace to show the
        // other case.
        ZRPreviewProcess::SetGrace(std::chrono::milliseconds(0));

        stub = dir.file("stub.sh");
        // The for loop leaves the last argument in $last, which is the file to copy. The arguments
        // go to a .part file that is renamed to .args only after the copy is done, so runs(),
        // which looks for .args alone, never reads a half-recorded start. $$ keeps overlapping
        // starts apart, and STUB_SLEEP decides how long the viewer lives.
        WriteBytes(stub, Bytes("#!/bin/sh\n"
                               "# Records its arguments, one a line, and a copy of the file named last.\n"
                               "for last; do :; done\n"
                               "cat \"$last\" > '" + records + "'/$$.copy\n"
                               "printf '%s\\n' \"$@\" > '" + records + "'/$$.part\n"
                               "mv '" + records + "'/$$.part '" + records + "'/$$.args\n"
                               "sleep \"$STUB_SLEEP\"\n"));
        // Made executable so the program can start it as a command.
        chmod(stub.c_str(), 0755);
    }

    void TearDown() override
    {
        // Viewers are waited for first, so their ends have deleted their files before the
        // leftovers and the scratch folder are cleared; only then are the grace and TMPDIR put
        // back.
        waitForViewers();
        ZRPreviewProcess::RemoveLeftovers();
        RemovePreviewScratch();
        ZRPreviewProcess::SetGrace(oldGrace);
        if (hadTmpdir)
            setenv("TMPDIR", oldTmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        unsetenv("STUB_SLEEP");
        // Back to the table that start-up read.
        wxGetApp().ParseConfigFile(wxGetApp().userFiles.viewerConfig.c_str());
        WindowTest::TearDown();
    }

    void useConfig(const std::string& text)
    {
        std::string path = dir.file("test.cfg");
        WriteBytes(path, Bytes(text));
        // A non-zero return from the parser stops the test, so no case runs on the previous table.
        ASSERT_EQ(wxGetApp().ParseConfigFile(path.c_str()), 0);
    }

    // Runs the event loop until every viewer's end has been delivered.
    void waitForViewers()
    {
        // Viewer ends are delivered through the event loop, so it is pumped here in 5 ms slices.
        // After 20 seconds the loop gives up and the EXPECT below reports a viewer still running.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ZRPreviewProcess::Running() > 0 && std::chrono::steady_clock::now() < until) {
            wxTheApp->ProcessPendingEvents();
            wxYield();
            wxMilliSleep(5);
        }
        EXPECT_EQ(ZRPreviewProcess::Running(), 0) << "a viewer did not end";
    }

    // The Preview command, then the viewers' ends; standard output of both.
    std::string preview(const std::vector<long>& positions)
    {
        // The wait is inside the capture, so the Deleting lines printed as viewers end are
        // returned along with the Previewing lines.
        select(positions);
        return CaptureOut([&] {
            menu(ID_PREVIEW);
            waitForViewers();
        });
    }

    // Runs the event loop until the box has been shown, for up to a few seconds.
    void waitForBox(const BoxSeen& box, int steps = 500)
    {
        // Each step sleeps 10 ms, so the default 500 steps allow about 5 s and 30 steps about 0.3
        // s. The loop ends as soon as the box is counted.
        for (int i = 0; i < steps && box.shown == 0; ++i) {
            runPending();
            wxMilliSleep(10);
        }
    }

    // The files left in the scratch folder and its subfolders, and the subfolders
    // themselves, by their paths inside it.
    std::set<std::string> scratchLeft()
    {
        std::set<std::string> out;
        // An empty root means no scratch folder has been made, so nothing can be left. Otherwise
        // the root must lie in this test's TMPDIR under the vezarazoz-preview- prefix, and two
        // levels are listed, giving entries such as "2" and "2/SAME.TXT".
        const std::string& root = PreviewScratchRoot();
        if (root.empty())
            return out;
        const std::string folder = tmp + "/vezarazoz-preview-";
        EXPECT_EQ(root.substr(0, folder.size()), folder);
        for (const std::string& f : FilesIn(root)) {
            out.insert(f);
            for (const std::string& g : FilesIn(root + "/" + f))
                out.insert(f + "/" + g);
        }
        return out;
    }

    long position(const std::string& name)
    {
        // A name missing from the first column fails the EXPECT and yields the row count, one past
        // the last row.
        std::vector<std::string> names = column(0);
        auto it = std::find(names.begin(), names.end(), name);
        EXPECT_NE(it, names.end()) << name;
        return it - names.begin();
    }

    // What the stub recorded, one entry per start, and forgets it.
    std::vector<ViewerRun> runs()
    {
        std::vector<ViewerRun> out;
        // Only .args files are taken, each with the .copy of the same process number. Removing
        // both lets the next call see only later starts.
        for (const std::string& f : FilesIn(records)) {
            // The length check comes first, so size() - 5 cannot wrap around for a short name.
            if (f.size() < 5 || f.substr(f.size() - 5) != ".args")
                continue;
            std::string base = records + "/" + f.substr(0, f.size() - 5);
            out.push_back({Lines(ReadText(base + ".args")), ReadAll(base + ".copy")});
            std::remove((base + ".args").c_str());
            std::remove((base + ".copy").c_str());
        }
        return out;
    }

    // This test's TMPDIR, inside which PreviewScratchRoot must lie.
    std::string tmp;
    // Where the stub writes its .args and .copy files.
    std::string records;
    std::string stub;
    std::string oldTmpdir;
    bool hadTmpdir = false;
    // The grace in force before SetUp, put back in TearDown.
    std::chrono::milliseconds oldGrace{0};
};

} // namespace

// The start-up file maps four types to xdg-open, and the table holds the same four slots in the
// same order. A slot's key is compared as exactly three characters, and a fifth key starting with
// '\0' marks where the used slots end.
TEST_F(WindowTest, StartUpCreatesTheViewerFileWithTheDesktopOpener)
{
    EXPECT_EQ(ReadText(wxGetApp().userFiles.viewerConfig), "BMP xdg-open\nWAV xdg-open\nHTM xdg-open\nTXT xdg-open\n");
    const ViewerTable& t = wxGetApp().viewerTable;
    const char* keys[] = {"BMP", "WAV", "HTM", "TXT"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::string(t.slots[i].ext, 3), keys[i]);
        EXPECT_STREQ(t.slots[i].command, "xdg-open");
    }
    EXPECT_EQ(t.slots[4].ext[0], '\0');
}

// Each path is quoted by ViewerCommandLine and split back as a Unix shell would. Blanks, both
// quote kinds, a trailing backslash, a tab and $, *, ? must all come back as one literal third
// argument after the command's two words.
TEST(ViewerCommandLine, PathStaysOneArgumentThroughTheSplitter)
{
    const char* paths[] = {"/tmp/plain", "/tmp/with blank/f", "/tmp/it's", "/tmp/say \"hi\"", "/tmp/back\\slash\\",
                           "/tmp/tab\there", "/tmp/$HOME*?"};
    for (const char* p : paths) {
        SCOPED_TRACE(p);
        wxArrayString args = wxCmdLineParser::ConvertStringToArgs(ViewerCommandLine("viewer -x", p), wxCMD_LINE_SPLIT_UNIX);
        ASSERT_EQ(args.size(), 3u);
        EXPECT_EQ(args[0], "viewer");
        EXPECT_EQ(args[1], "-x");
        EXPECT_EQ(args[2], p);
    }
    // The command itself is the user's: quoted program paths keep their blanks.
    wxArrayString args = wxCmdLineParser::ConvertStringToArgs(ViewerCommandLine("\"/opt/my viewer/run\"", "/f"),
                                                             wxCMD_LINE_SPLIT_UNIX);
    // The command part is split as written, so its own quotes keep "/opt/my viewer/run" as one
    // argument, and the path adds exactly one more.
    EXPECT_EQ(args, wxArrayString(2, std::vector<wxString>{"/opt/my viewer/run", "/f"}.data()));
}

// Previews one row at a time: a stored entry, a zlib-packed one of 3000 'z's, a game bitmap the
// viewer gets converted to BMP, and a name with a slash and a backslash. The config puts a tag
// before the path, so the stub sees two arguments and the tag shows which slot chose the viewer.
TEST_F(PreviewTest, StoredZlibAndBitmapRowsReachTheirViewer)
{
    const std::string text = "stored text for the viewer";
    const std::string packed(3000, 'z');
    const std::string bitmap = BitmapOf(3, 2);
    open(writeArchive("rows.vsk", {Entry("PLAIN.TXT", text), Entry("PACKED.TXT", packed, STORED_CODE_ZLIB),
                                   Entry("PIC.BMP", bitmap), Entry("sub/dir\\ODD.TXT", "odd")}));
    useConfig("TXT " + stub + " txt\nBMP " + stub + " bmp\n");

    struct Case {
        std::string name;
        // The scratch file's name: sub/dir\ODD.TXT is expected as sub_dir_ODD.TXT, with both
        // separators turned into underscores.
        std::string prefix;
        std::string tag;
        std::vector<unsigned char> content;
    } cases[] = {
        {"PLAIN.TXT", "PLAIN.TXT", "txt", Bytes(text)},
        {"PACKED.TXT", "PACKED.TXT", "txt", Bytes(packed)},
        {"PIC.BMP", "PIC.BMP", "bmp", Converted(bitmap, dir.file("ref.bmp"))},
        {"sub/dir\\ODD.TXT", "sub_dir_ODD.TXT", "txt", Bytes("odd")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // runs() forgets what it returns, so each case sees only its own start.
        std::string out = preview({position(c.name)});
        std::vector<ViewerRun> seen = runs();
        ASSERT_EQ(seen.size(), 1u) << out;
        ASSERT_EQ(seen[0].args.size(), 2u);
        EXPECT_EQ(seen[0].args[0], c.tag);
        const std::string& scratch = seen[0].args[1];
        // The safe name alone, in the program's own folder, for the viewer's title.
        EXPECT_EQ(scratch, PreviewScratchRoot() + "/" + c.prefix);
        EXPECT_EQ(seen[0].copy, c.content);
        // Counted rather than merely found, to catch a message printed twice.
        EXPECT_EQ(Count(out, "Previewing file " + c.name + "\n"), 1u) << out;
        EXPECT_EQ(Count(out, "Deleting " + scratch + "...\n"), 1u) << out;
        // The grace is zero, so the file is already gone once waitForViewers returns.
        EXPECT_FALSE(FileExists(scratch));
        EXPECT_TRUE(scratchLeft().empty());
    }
}

TEST_F(PreviewTest, TwoSelectedRowsGetTwoViewersAndTwoScratchFiles)
{
    useConfig("TXT " + stub + "\n");
    // Viewers that stay past the grace: each file goes when its own viewer ends.
    ZRPreviewProcess::SetGrace(std::chrono::milliseconds(300));
    // Each stub lives 0.8 s, longer than the 300 ms grace.
    setenv("STUB_SLEEP", "0.8", 1);
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::set<std::string> whileShown;  // the scratch folder's files and subfolders
        std::set<std::string> shown;       // "path in the scratch folder=content"
    } cases[] = {
        {"two names", {"ONE.TXT", "TWO.TXT"}, {"ONE.TXT", "TWO.TXT"}, {"ONE.TXT=first", "TWO.TXT=second"}},
        // The second keeps its own name in a subfolder, which goes with its file.
        {"one name twice", {"SAME.TXT", "SAME.TXT"}, {"SAME.TXT", "2", "2/SAME.TXT"},
         {"SAME.TXT=first", "2/SAME.TXT=second"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(writeArchive("two.vsk", {Entry(c.names[0], "first"), Entry(c.names[1], "second")}));
        select({0, 1});
        std::string out = CaptureOut([&] {
            menu(ID_PREVIEW);
            // Both started one after the other, neither waited for.
            EXPECT_EQ(ZRPreviewProcess::Running(), 2);
            // Checked while both viewers still sleep: both files exist, and a repeated name puts
            // the second copy in subfolder 2.
            EXPECT_EQ(scratchLeft(), c.whileShown);
            waitForViewers();
        });
        std::vector<ViewerRun> seen = runs();
        ASSERT_EQ(seen.size(), 2u);
        const std::string root = PreviewScratchRoot() + "/";
        std::set<std::string> shown;
        for (const ViewerRun& r : seen) {
            ASSERT_EQ(r.args.size(), 1u);
            ASSERT_EQ(r.args[0].substr(0, root.size()), root);
            // Each run is joined as path=content and gathered in a set, since the order of the
            // record files is not fixed.
            shown.insert(r.args[0].substr(root.size()) + "=" + std::string(r.copy.begin(), r.copy.end()));
            EXPECT_EQ(Count(out, "Deleting " + r.args[0] + "...\n"), 1u) << out;
            EXPECT_FALSE(FileExists(r.args[0]));
        }
        EXPECT_EQ(shown, c.shown);
        // For one name twice, find gives the first message and rfind the second, so the check
        // holds even when both lines are the same text.
        EXPECT_LT(out.find("Previewing file " + c.names[0]), out.rfind("Previewing file " + c.names[1]));
        EXPECT_TRUE(scratchLeft().empty());
        // Both viewers outlived the grace, so nothing is kept for the exit.
        EXPECT_TRUE(ZRPreviewProcess::Leftovers().empty());
    }
}

// Up to 8 rows start without a question. From 9 rows on the user is asked first, and a No starts
// no viewer and prints no Previewing line.
TEST_F(PreviewTest, ManyRowsAreAskedForFirstAndNoStartsNothing)
{
    std::vector<VskEntryPlan> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back(Entry("N" + std::to_string(i) + ".TXT", "n"));
    open(writeArchive("many.vsk", entries));
    useConfig("TXT " + stub + "\n");
    struct Case {
        const char* what;
        long rows;
        int answer;  // 0: not asked
        size_t viewers;
    } cases[] = {
        {"eight, not asked", 8, 0, 8},
        {"nine, yes", 9, wxYES, 9},
        {"ten, no", 10, wxNO, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<long> rows;
        for (long i = 0; i < c.rows; ++i)
            rows.push_back(i);
        BoxSeen box;
        std::string out;
        // An answer of 0 means no box is expected, so the dialog expectation is set only when one
        // is.
        if (c.answer) {
            wxTEST_DIALOG(out = preview(rows), ExpectBox(c.answer, &box));
        } else {
            out = preview(rows);
        }
        EXPECT_EQ(box.shown, c.answer ? 1 : 0);
        if (c.answer) {
            EXPECT_EQ(box.message, wxString::Format("Open %ld entries in their viewers?\n\nEach one starts a viewer "
                                                    "program of its own.", c.rows));
            EXPECT_EQ(box.caption, "Preview file");
            // Only the two style bits are compared, so other flags may be set as well;
            // wxNO_DEFAULT makes No the default button.
            EXPECT_EQ(box.style & (wxYES_NO | wxNO_DEFAULT), wxYES_NO | wxNO_DEFAULT);
        }
        EXPECT_EQ(runs().size(), c.viewers);
        EXPECT_EQ(Count(out, "Previewing file "), c.viewers) << out;
        EXPECT_TRUE(scratchLeft().empty());
    }
}

// The stub returns at once, well within the 30 s grace, so its file is kept. No Deleting line is
// printed, and the path stays among the leftovers until OnExit deletes it and removes the scratch
// folder.
TEST_F(PreviewTest, QuickViewerLeavesItsFileUntilTheApplicationExits)
{
    // An opener that hands the file on and returns at once.
    open(writeArchive("quick.vsk", {Entry("NOTE.TXT", "note")}));
    useConfig("TXT " + stub + "\n");
    ZRPreviewProcess::SetGrace(std::chrono::seconds(30));
    std::string out = preview({0});
    std::vector<ViewerRun> seen = runs();
    ASSERT_EQ(seen.size(), 1u);
    const std::string scratch = seen[0].args[0];
    EXPECT_TRUE(FileExists(scratch));
    EXPECT_EQ(ReadText(scratch), "note");
    EXPECT_EQ(out.find("Deleting"), std::string::npos) << out;
    EXPECT_EQ(ZRPreviewProcess::Leftovers(), std::vector<std::string>{scratch});

    // OnExit is called directly, and its whole output must be the one Deleting line.
    out = CaptureOut([] { wxTheApp->OnExit(); });
    EXPECT_EQ(out, "Deleting " + scratch + "...\n");
    EXPECT_FALSE(FileExists(scratch));
    EXPECT_TRUE(ZRPreviewProcess::Leftovers().empty());
    // The scratch folder goes with it.
    EXPECT_TRUE(FilesIn(tmp).empty());
}

// The cases show the lookup. Keys match by case, so a lower-case bmp misses and TXT serves. Of two
// WAV lines the first wins. A type without a slot, or an unknown type, falls back to TXT. With no
// TXT slot nothing starts, yet the row is still announced.
TEST_F(PreviewTest, ViewerIsChosenByTypeWithTXTAsFallback)
{
    open(writeArchive("types.vsk", {Entry("PIC.BMP", BitmapOf(1, 1)), Entry("SONG.WAV", "RIFF"),
                                    Entry("THING.QQQ", "?"), Entry("NOTE.TXT", "n")}));
    struct Case {
        const char* name;
        std::string config;
        std::string row;
        const char* tag;  // null: no viewer
    } cases[] = {
        {"own key", "BMP " + stub + " bmp\nTXT " + stub + " txt\n", "PIC.BMP", "bmp"},
        {"lower-case key", "bmp " + stub + " bmp\nTXT " + stub + " txt\n", "PIC.BMP", "txt"},
        {"first of two keys", "WAV " + stub + " first\nWAV " + stub + " second\nTXT " + stub + " txt\n", "SONG.WAV",
         "first"},
        {"type without a slot", "BMP " + stub + " bmp\nTXT " + stub + " txt\n", "SONG.WAV", "txt"},
        {"unknown type", "TXT " + stub + " txt\n", "THING.QQQ", "txt"},
        {"no viewer at all", "WAV " + stub + " wav\nBMP " + stub + " bmp\n", "NOTE.TXT", nullptr},
        {"empty table", "", "PIC.BMP", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useConfig(c.config);
        std::string out = preview({position(c.row)});
        std::vector<ViewerRun> seen = runs();
        if (c.tag) {
            ASSERT_EQ(seen.size(), 1u) << out;
            EXPECT_EQ(seen[0].args.size(), 2u);
            EXPECT_EQ(seen[0].args[0], c.tag);
        } else {
            EXPECT_TRUE(seen.empty());
            // A scratch file that nothing will show goes at once.
            EXPECT_EQ(out.find("Deleting"), std::string::npos) << out;
        }
        EXPECT_NE(out.find("Previewing file " + c.row + "\n"), std::string::npos);
        EXPECT_TRUE(scratchLeft().empty());
    }

    // A viewer program that is not there still ends, and its file goes with it; a box
    // says which command failed.
    useConfig("TXT " + dir.file("no-such-viewer") + "\n");
    // The box comes only after the viewer's end is delivered, so waitForBox runs inside the dialog
    // expectation.
    BoxSeen box;
    std::string out;
    wxTEST_DIALOG(
        {
            out = preview({position("NOTE.TXT")});
            waitForBox(box);
        },
        ExpectBox(wxOK, &box));
    EXPECT_TRUE(runs().empty());
    // The scratch file of the failed start is still removed, and exactly once.
    EXPECT_EQ(Count(out, "Deleting " + PreviewScratchRoot() + "/NOTE.TXT...\n"), 1u) << out;
    EXPECT_TRUE(scratchLeft().empty());
    EXPECT_TRUE(box.message.StartsWith("The viewer for NOTE.TXT could not be started.\n\nThe command\n    " +
                                       dir.file("no-such-viewer") + " "))
        << box.message;
}

// C.TXT's data is in the opened file, while A.TXT and B.TXT point at GONE.VSK, which is never
// written. Each of those rows shows a box with OK and Cancel. OK goes on to the next row, and
// Cancel stops the whole command.
TEST_F(PreviewTest, MissingArchiveAsksAndOKGoesOnWithTheNextRow)
{
    // A.TXT and B.TXT lie in an archive file that is not there, C.TXT here.
    VskWriter w;
    VskDirectoryPlan gone = Directory({Entry("A.TXT", "first"), Entry("B.TXT", "second")}, "GONE.VSK");
    // The directory is listed in the archive but its data is left out, so reading its entries must
    // open GONE.VSK.
    gone.dataHere = false;
    w.addDirectory(Directory({Entry("C.TXT", "third")}));
    w.addDirectory(gone);
    open(writeArchive("split.vsk", w));
    useConfig("TXT " + stub + "\n");
    // Clicking the header sorts by name and puts the two missing rows first, as the assert shows.
    CaptureOut([&] { clickColumn(0); });
    ASSERT_EQ(column(0), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));

    select({0, 1, 2});
    BoxSeen first, second;
    std::string out = CaptureOut([&] {
        wxTEST_DIALOG(menu(ID_PREVIEW), ExpectBox(wxOK, &first), ExpectBox(wxOK, &second));
        waitForViewers();
    });
    for (const BoxSeen* box : {&first, &second}) {
        EXPECT_EQ(box->shown, 1);
        EXPECT_EQ(box->message, "Unable to open GONE.VSK!\n\nPlease check that the file exists.");
        EXPECT_EQ(box->caption, "RA3 Vesk Browser Error!");
        EXPECT_EQ(box->style & (wxOK | wxCANCEL), wxOK | wxCANCEL);
    }
    // No empty file that would pass for an empty entry: only C.TXT is shown.
    std::vector<ViewerRun> seen = runs();
    ASSERT_EQ(seen.size(), 1u) << out;
    EXPECT_EQ(seen[0].copy, Bytes("third"));
    // All three rows are announced, even though only one reached a viewer.
    EXPECT_EQ(Count(out, "Previewing file "), 3u) << out;
    EXPECT_TRUE(scratchLeft().empty());

    // Cancel: no viewer for that row nor for the rows after it, and its file goes at once.
    BoxSeen box;
    out = CaptureOut([&] {
        wxTEST_DIALOG(menu(ID_PREVIEW), ExpectBox(wxCANCEL, &box));
        waitForViewers();
    });
    EXPECT_EQ(box.shown, 1);
    EXPECT_TRUE(runs().empty());
    // Cancel at the first row: only A.TXT was announced.
    EXPECT_EQ(Count(out, "Previewing file "), 1u) << out;
    EXPECT_TRUE(scratchLeft().empty());
}

// Rows that fail to decode are collected and told in one box once the rest have started. One
// failure gets a single sentence. Several get a count and a list of up to ten, then a line saying
// how many more.
TEST_F(PreviewTest, FailedRowsAreToldInOneBoxAtTheEnd)
{
    // Twelve entries whose zlib streams are garbage past their 8-byte size header, and a good one.
    std::vector<VskEntryPlan> entries;
    for (int i = 0; i < 12; ++i)
        entries.push_back(Entry("BAD" + std::to_string(i + 10) + ".TXT", std::string(500, 'b'), STORED_CODE_ZLIB));
    entries.push_back(Entry("GOOD.TXT", "good"));
    VskLayout layout;
    VskWriter w;
    w.addDirectory(Directory(entries));
    // The layout records where each entry's data lies, so the built bytes can be damaged
    // afterwards.
    std::vector<unsigned char> bytes = w.build(&layout);
    for (int e = 0; e < 12; ++e) {
        const auto& at = layout.directories[0].entries[size_t(e)];
        for (uint32_t i = 8; i < at.size; ++i)
            bytes[at.dataPos + i] = 0xEE;
    }
    std::string path = dir.file("bad.vsk");
    ASSERT_TRUE(WriteBytes(path, bytes));
    open(path);
    useConfig("TXT " + stub + "\n");

    // Each row says what its decoder found.
    const wxString damaged = "zlib: incorrect header check after 0 of 500 bytes";
    // With twelve failures, BAD10 to BAD19 are named and the remaining two are only counted.
    wxString twelve = "12 entries could not be previewed:\n";
    for (int i = 0; i < 10; ++i)
        twelve << "\nBAD" << (i + 10) << ".TXT: " << damaged;
    twelve << "\n... and 2 more.";
    struct Case {
        std::vector<long> rows;
        wxString message;
    } cases[] = {
        {{0, 12}, "Unable to preview BAD10.TXT: " + damaged + "."},
        {{0, 1, 12, 2}, "3 entries could not be previewed:\n\nBAD10.TXT: " + damaged + "\nBAD11.TXT: " + damaged +
                            "\nBAD12.TXT: " + damaged},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, twelve},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.size());
        select(c.rows);
        BoxSeen box;
        std::string out = CaptureOut([&] {
            // More than 8 rows brings the confirmation first; it is answered Yes and not
            // inspected.
            if (c.rows.size() > 8) {
                wxTEST_DIALOG(menu(ID_PREVIEW), ExpectBox(wxYES, nullptr), ExpectBox(wxOK, &box));
            } else {
                wxTEST_DIALOG(menu(ID_PREVIEW), ExpectBox(wxOK, &box));
            }
            waitForViewers();
        });
        EXPECT_EQ(box.shown, 1);
        EXPECT_EQ(box.message, c.message);
        EXPECT_EQ(box.caption, "RA3 Vesk Browser Error!");
        // Unlike the missing-archive box, this one offers no Cancel; it comes after every row has
        // been tried.
        EXPECT_EQ(box.style & (wxOK | wxCANCEL), wxOK);
        // The good row is shown all the same, whatever its place among the failures.
        std::vector<ViewerRun> seen = runs();
        ASSERT_EQ(seen.size(), 1u) << out;
        EXPECT_EQ(seen[0].copy, Bytes("good"));
        EXPECT_TRUE(scratchLeft().empty());
    }
}

TEST_F(PreviewTest, ScratchFileThatCannotBeMadeIsToldAndShowsNothing)
{
    open(writeArchive("one.vsk", {Entry("NOTE.TXT", "n")}));
    useConfig("TXT " + stub + "\n");
    // A folder in which not even root creates files.
    setenv("TMPDIR", "/proc", 1);
    select({0});
    BoxSeen box;
    // TearDown puts back the TMPDIR saved in SetUp, so /proc does not outlive this test.
    CaptureOut([&] {
        wxTEST_DIALOG(menu(ID_PREVIEW), ExpectBox(wxOK, &box));
        waitForViewers();
    });
    EXPECT_EQ(box.shown, 1);
    EXPECT_TRUE(box.message.StartsWith("Unable to preview NOTE.TXT: no scratch file can be made in ")) << box.message;
    EXPECT_TRUE(runs().empty());
}

// xdg-open is found through PATH, so a link of that name to the stub, in a folder put first on
// PATH, receives every file.
TEST_F(PreviewTest, DefaultTableHandsTheFileToTheDesktopOpener)
{
    // The desktop's opener, stood in for by the stub under its name.
    std::string bin = dir.file("bin");
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    ASSERT_EQ(symlink(stub.c_str(), (bin + "/xdg-open").c_str()), 0);
    struct PathPrefix {
        std::string old;
        // PATH is restored by the destructor, so an ASSERT that returns early still leaves it as
        // it was.
        explicit PathPrefix(const std::string& bin) : old(std::getenv("PATH") ? std::getenv("PATH") : "")
        {
            setenv("PATH", (bin + ":" + old).c_str(), 1);
        }
        ~PathPrefix() { setenv("PATH", old.c_str(), 1); }
    } path(bin);
    // No test writes fresh.cfg. The parse must still return 0 and leave the default table, which
    // sends each type to xdg-open, QQQ through the TXT fallback.
    ASSERT_EQ(wxGetApp().ParseConfigFile(dir.file("fresh.cfg").c_str()), 0);

    const std::string bitmap = BitmapOf(2, 3);
    open(writeArchive("default.vsk", {Entry("PIC.BMP", bitmap), Entry("SONG.WAV", "RIFF"), Entry("PAGE.HTM", "<p>"),
                                      Entry("NOTE.TXT", "n"), Entry("THING.QQQ", "?")}));
    std::string out = preview({0, 1, 2, 3, 4});
    std::vector<ViewerRun> seen = runs();
    ASSERT_EQ(seen.size(), 5u) << out;
    std::vector<std::string> endings;
    for (const ViewerRun& r : seen) {
        // xdg-open gets the path alone, with no tag.
        ASSERT_EQ(r.args.size(), 1u);
        // The last four characters name the type. They are sorted because the record order is not
        // fixed.
        endings.push_back(r.args[0].substr(r.args[0].size() - 4));
        if (endings.back() == ".BMP") {
            EXPECT_EQ(r.copy, Converted(bitmap, dir.file("ref.bmp")));
        }
    }
    std::sort(endings.begin(), endings.end());
    EXPECT_EQ(endings, (std::vector<std::string>{".BMP", ".HTM", ".QQQ", ".TXT", ".WAV"}));
    EXPECT_TRUE(scratchLeft().empty());
}

// Viewers that cannot be run, or that exit with a non-zero status, are reported in one box grouped
// by command. A single row names the full command and its path. Many alike are counted with a few
// named. Two commands get a section each.
TEST_F(PreviewTest, ViewersThatFailToStartAreToldInOneBoxByCommand)
{
    std::vector<VskEntryPlan> entries;
    for (int i = 0; i < 12; ++i)
        entries.push_back(Entry("NOTE" + std::to_string(i) + ".TXT", "n"));
    entries.push_back(Entry("PIC.BMP", BitmapOf(1, 1)));
    open(writeArchive("notes.vsk", entries));
    // An opener that finds no application for the file, as xdg-open does with 3.
    std::string opener = dir.file("opener.sh");
    // Exits 3 at once, so the start itself works but the end reports status 3.
    ASSERT_TRUE(WriteBytes(opener, Bytes("#!/bin/sh\nexit 3\n")));
    chmod(opener.c_str(), 0755);
    const std::string missing = dir.file("not-installed");
    struct Case {
        const char* what;
        std::string config;
        std::vector<long> rows;
        std::string begins;  // "" when no box is to come
        std::vector<std::string> holds;
    } cases[] = {
        {"not installed", "TXT " + missing + "\n", {0},
         "The viewer for NOTE0.TXT could not be started.\n\nThe command\n    " + missing + " ",
         {"/NOTE0.TXT\"\ncould not be run."}},
        {"finds no application", "TXT " + opener + "\n", {1},
         "The viewer for NOTE1.TXT could not be started.\n\nThe command\n    " + opener + " ",
         {"/NOTE1.TXT\"\nended with status 3."}},
        {"starts", "TXT " + stub + "\n", {2}, "", {}},
        // Started one after the other, they fail in their own order: counted, a few named.
        {"twelve rows, none started", "TXT " + missing + "\n", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         "12 viewers could not be started.\n\nThe command\n    " + missing + "\ncould not be run for all of them: ",
         {" and 7 more."}},
        {"twelve rows, no application", "TXT " + opener + "\n", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         "12 viewers could not be started.\n\nThe command\n    " + opener + "\nended with status 3 for all of them: ",
         {" and 7 more."}},
        {"two commands", "BMP " + missing + "\nTXT " + opener + "\n", {0, 12},
         "2 viewers could not be started.\n\nThe command\n    ",
         {"\nThe command\n    " + missing + "\ncould not be run for PIC.BMP.",
          "\nThe command\n    " + opener + "\nended with status 3 for NOTE0.TXT."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useConfig(c.config);
        BoxSeen box;
        std::string out;
        auto run = [&] {
            out = preview(c.rows);
            // A case with no box waits only 30 steps, about 0.3 s, to show that none comes.
            waitForBox(box, c.begins.empty() ? 30 : 500);
        };
        if (c.begins.empty()) {
            run();
        } else if (c.rows.size() > 8) {
            wxTEST_DIALOG(run(), ExpectBox(wxYES, nullptr), ExpectBox(wxOK, &box));
        } else {
            wxTEST_DIALOG(run(), ExpectBox(wxOK, &box));
        }
        EXPECT_TRUE(scratchLeft().empty());
        if (c.begins.empty()) {
            EXPECT_EQ(box.shown, 0);
            EXPECT_EQ(runs().size(), 1u);
            continue;
        }
        // Clears the records so the next case starts empty.
        runs();
        // Taken as UTF-8 bytes in a std::string, for substr and find.
        std::string message(box.message.utf8_str());
        EXPECT_EQ(box.shown, 1) << out;
        EXPECT_EQ(box.caption, "RA3 Vesk Browser Error!");
        EXPECT_EQ(message.substr(0, c.begins.size()), c.begins) << message;
        for (const std::string& part : c.holds)
            EXPECT_NE(message.find(part), std::string::npos) << part << "\n in \n" << message;
    }
}

// Tests StartFailuresText alone, on hand-made failures. As the cases show, status -1 reads "could
// not be run" and -9 reads "was ended by signal 9". Failures sharing a program and an outcome are
// merged, with up to five subjects named. The kind viewer gives "viewers", a mix gives "programs",
// and past three commands the rest are only counted.
TEST(StartFailuresText, GroupsByCommandAndHowItFailed)
{
    auto viewer = [](const char* program, const char* subject, int status) {
        StartFailure f;
        f.purpose = wxString("The viewer for ") + subject + " could not be started";
        f.command = wxString(program) + " /s/" + subject;
        f.program = program;
        f.subject = subject;
        f.kind = "viewer";
        f.status = status;
        return f;
    };
    StartFailure browser;
    browser.purpose = "No web browser could be started for /l/log.html";
    // With no kind set, this failure turns the heading into programs rather than viewers.
    browser.command = browser.program = browser.subject = "xdg-open file:///l/log.html";
    browser.status = 4;

    std::vector<StartFailure> seven;
    for (int i = 0; i < 7; ++i)
        seven.push_back(viewer("open", ("F" + std::to_string(i)).c_str(), 3));
    struct Case {
        const char* what;
        std::vector<StartFailure> failures;
        wxString text;
    } cases[] = {
        {"none", {}, ""},
        {"one, told as itself", {viewer("open", "A.TXT", 3)},
         "The viewer for A.TXT could not be started.\n\nThe command\n    open /s/A.TXT\nended with status 3."},
        {"one signalled", {viewer("open", "A.TXT", -9)},
         "The viewer for A.TXT could not be started.\n\nThe command\n    open /s/A.TXT\nwas ended by signal 9."},
        {"seven alike", seven,
         "7 viewers could not be started.\n\nThe command\n    open\nended with status 3 for all of them: "
         "F0, F1, F2, F3, F4 and 2 more."},
        {"same command, two statuses",
         {viewer("open", "A", 3), viewer("open", "B", -1), viewer("open", "C", 3)},
         "3 viewers could not be started.\n\nThe command\n    open\nended with status 3 for 2 of them: A, C."
         "\n\nThe command\n    open\ncould not be run for B."},
        {"a viewer and the browser", {viewer("open", "A", 3), browser},
         "2 programs could not be started.\n\nThe command\n    open\nended with status 3 for A."
         "\n\nThe command\n    xdg-open file:///l/log.html\nended with status 4 for xdg-open file:///l/log.html."},
        {"more commands than are told",
         {viewer("a", "A", 1), viewer("b", "B", 1), viewer("c", "C", 1), viewer("d", "D", 1), viewer("d", "E", 1)},
         "5 viewers could not be started.\n\nThe command\n    a\nended with status 1 for A."
         "\n\nThe command\n    b\nended with status 1 for B.\n\nThe command\n    c\nended with status 1 for C."
         "\n\n... and 2 more by other commands."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StartFailuresText(c.failures), c.text);
    }
}
