// SPDX-License-Identifier: GPL-2.0-or-later
// The window's pending changes: marks, undo and redo, refusals, and what a save writes.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/edit/pendingedits.h"
#include "archive/veskmanager.h"
#include "testutil.h"
#include "tests/support/vskwriter.h"

namespace {

EditBytes Text(const std::string& s) { return EditBytes(s.begin(), s.end()); }

// Three entries, the middle one compressed.
std::string MakeArchive(const TempDir& dir, const std::string& name = "EDIT.VSK")
{
    VskWriter w;
    VskDirectoryPlan d;
    // BRAVO.TXT is 300 identical bytes stored with zlib, so its stored size differs from its
    // content length. This exercises the compressed path both when reading and when saving.
    d.entries = {{"ALPHA.TXT", Text("alpha"), STORED_CODE_NONE},
                 {"BRAVO.TXT", Text(std::string(300, 'b')), STORED_CODE_ZLIB},
                 {"CHARLIE.TXT", Text("charlie"), STORED_CODE_NONE}};
    w.addDirectory(d);
    std::string path = dir.file(name);
    EXPECT_TRUE(w.writeFile(path));
    return path;
}

// Name and extracted content of each row the program's reader lists.
std::vector<std::pair<std::string, std::string>> Listing(const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> out;
    // ArchiveEditor is a separate reader, so the listing shows what is actually on disk, not what
    // PendingEdits holds in memory.
    ArchiveEditor e;
    EXPECT_TRUE(e.Open(path).Ok()) << path;
    for (int i = 0; i < e.RowCount(); ++i) {
        EditBytes c;
        EXPECT_TRUE(e.Content(i, c).Ok());
        out.emplace_back(e.Entry(i)->name, std::string(c.begin(), c.end()));
    }
    return out;
}

typedef std::vector<std::pair<std::string, std::string>> Rows;

TEST(PendingEdits, MarksFollowEachKindOfChange)
{
    TempDir dir;
    PendingEdits p;
    ASSERT_TRUE(p.Open(MakeArchive(dir)).Ok());
    ASSERT_EQ(p.BaseCount(), 3);
    EXPECT_FALSE(p.Changed());

    ASSERT_TRUE(p.Replace(0, Text("new alpha")).Ok());
    ASSERT_TRUE(p.Rename(1, "BRAVO2.TXT").Ok());
    ASSERT_TRUE(p.Remove({2}).Ok());
    ASSERT_TRUE(p.Add({{"DELTA.TXT", Text("delta")}}).Ok());
    // A rename on a row that was already replaced combines the two into ReplacedRenamed; it does
    // not overwrite the earlier mark.
    ASSERT_TRUE(p.Rename(0, "ALPHA2.TXT").Ok());

    // A removed row stays listed with the Removed mark, so there are 3 original rows plus 1 added.
    // ChangeCount counts changed rows (4), not the five steps taken.
    ASSERT_EQ(p.RowCount(), 4);
    EXPECT_EQ(p.MarkOf(0), RowMark::ReplacedRenamed);
    EXPECT_EQ(p.MarkOf(1), RowMark::Renamed);
    EXPECT_EQ(p.MarkOf(2), RowMark::Removed);
    EXPECT_EQ(p.MarkOf(3), RowMark::Added);
    EXPECT_EQ(p.ChangeCount(), 4);
    EXPECT_EQ(p.Find("ALPHA2.TXT"), 0);
    // A removed row's name is no longer found, even though the row is still listed.
    EXPECT_EQ(p.Find("CHARLIE.TXT"), -1);
}

TEST(PendingEdits, UndoingEveryStepGivesTheArchiveBackAndSaveWritesNothing)
{
    TempDir dir;
    std::string path = MakeArchive(dir);
    std::vector<unsigned char> before = ReadAll(path);
    PendingEdits p;
    ASSERT_TRUE(p.Open(path).Ok());
    ASSERT_TRUE(p.Replace(1, Text("other")).Ok());
    ASSERT_TRUE(p.Add({{"ECHO.TXT", Text("e")}, {"FOXTROT.TXT", Text("f")}}).Ok());
    // Removing two rows in one call is a single step. The two-entry Add is also one step, which is
    // why exactly 4 undos are possible.
    ASSERT_TRUE(p.Remove({0, 2}).Ok());
    ASSERT_TRUE(p.Rename(1, "B.TXT").Ok());

    int undone = 0;
    while (p.Undo())
        ++undone;
    EXPECT_EQ(undone, 4);
    EXPECT_FALSE(p.Changed());
    // Undoing the additions takes their rows out entirely, so only the three original rows remain
    // and none of them is marked.
    EXPECT_EQ(p.RowCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.MarkOf(i), RowMark::None) << i;

    SaveReport report;
    ASSERT_TRUE(p.Save(SaveOptions(), &report).Ok());
    EXPECT_TRUE(report.writtenPath.empty());
    EXPECT_EQ(ReadAll(path), before);
    // With nothing changed, Save writes no file and makes no backup. Cutting the last 4 characters
    // (".VSK") from the path gives the backup's stem.
    EXPECT_FALSE(FileExists(path.substr(0, path.size() - 4) + ".orig")) << "nothing saved, nothing backed up";
}

TEST(PendingEdits, RedoComesBackUntilANewChangeIsMade)
{
    TempDir dir;
    PendingEdits p;
    ASSERT_TRUE(p.Open(MakeArchive(dir)).Ok());
    ASSERT_TRUE(p.Rename(0, "A.TXT").Ok());
    ASSERT_TRUE(p.Add({{"NEW.TXT", Text("n")}}).Ok());
    ASSERT_TRUE(p.Undo());
    ASSERT_TRUE(p.Undo());
    // Both steps are already undone, so a third Undo has nothing left and returns false.
    EXPECT_FALSE(p.Undo());
    // Redo brings back steps in order, so only the rename returns; the addition stays undone.
    ASSERT_TRUE(p.Redo());
    EXPECT_EQ(p.Row(0)->name, "A.TXT");
    EXPECT_EQ(p.RowCount(), 3) << "the addition is still undone";
    ASSERT_TRUE(p.CanRedo());
    // Any new change clears the redo history.
    ASSERT_TRUE(p.Remove({1}).Ok());
    EXPECT_FALSE(p.CanRedo()) << "a new change drops what was undone";
    EXPECT_FALSE(p.Redo());
}

TEST(PendingEdits, SameContentAgainIsNoChange)
{
    TempDir dir;
    PendingEdits p;
    ASSERT_TRUE(p.Open(MakeArchive(dir)).Ok());
    // Replacing content with the archive's own bytes records nothing, not even a step to undo.
    ASSERT_TRUE(p.Replace(1, Text(std::string(300, 'b'))).Ok());
    EXPECT_FALSE(p.Changed());
    EXPECT_FALSE(p.CanUndo());
    // Changed, then put back to the archive's own bytes: the mark goes.
    ASSERT_TRUE(p.Replace(0, Text("x")).Ok());
    ASSERT_TRUE(p.Replace(0, Text("alpha")).Ok());
    EXPECT_EQ(p.MarkOf(0), RowMark::None);
    EXPECT_FALSE(p.Changed());
    // Renamed there and back: no change either.
    ASSERT_TRUE(p.Rename(2, "C.TXT").Ok());
    ASSERT_TRUE(p.Rename(2, "CHARLIE.TXT").Ok());
    EXPECT_FALSE(p.Changed());
}

TEST(PendingEdits, RefusedChangesLeaveEverythingAsItWas)
{
    TempDir dir;
    PendingEdits p;
    ASSERT_TRUE(p.Open(MakeArchive(dir)).Ok());
    ASSERT_TRUE(p.Rename(0, "FIRST.TXT").Ok());
    // The rename of row 0 is the single change every refused attempt is checked against.
    struct Case {
        const char* what;
        std::function<Status()> change;
    } cases[] = {
        {"a name with a slash", [&] { return p.Rename(1, "A/B.TXT"); }},
        {"an empty name", [&] { return p.Rename(1, ""); }},
        {"a name longer than a row holds", [&] { return p.Rename(1, std::string(40, 'N')); }},
        {"a name another row has", [&] { return p.Rename(1, "CHARLIE.TXT"); }},
        {"a name that differs only in case", [&] { return p.Rename(1, "charlie.txt"); }},
        {"an added name with a control character", [&] { return p.Add({{"BAD\001.TXT", Text("x")}}); }},
        {"a row that is not there", [&] { return p.Replace(7, Text("x")); }},
    };
    for (const Case& c : cases) {
        Status st = c.change();
        EXPECT_FALSE(st.Ok()) << c.what;
        EXPECT_FALSE(st.Text().empty()) << c.what;
        // A refused change must leave the change count, the row count and both names as they were.
        EXPECT_EQ(p.ChangeCount(), 1) << c.what;
        EXPECT_EQ(p.RowCount(), 3) << c.what;
        EXPECT_EQ(p.Row(0)->name, "FIRST.TXT") << c.what;
        EXPECT_EQ(p.Row(1)->name, "BRAVO.TXT") << c.what;
    }
    // One undo is enough to return to an unchanged state, which shows that the refusals added no
    // steps.
    ASSERT_TRUE(p.Undo());
    EXPECT_FALSE(p.Changed());
}

TEST(PendingEdits, AddingANameThatExistsReplacesThatRow)
{
    TempDir dir;
    PendingEdits p;
    ASSERT_TRUE(p.Open(MakeArchive(dir)).Ok());
    std::vector<int> replaced;
    // Adding a name that already exists replaces that row, and its index is reported through the
    // out vector. A name given twice in one batch gives one new row, and the later content wins.
    ASSERT_TRUE(p.Add({{"CHARLIE.TXT", Text("c2")}, {"NEW.TXT", Text("1")}, {"NEW.TXT", Text("2")}},
                      WriteMethod::Zlib, &replaced)
                    .Ok());
    EXPECT_EQ(replaced, std::vector<int>{2});
    EXPECT_EQ(p.RowCount(), 4) << "a name given twice is one new row";
    EXPECT_EQ(p.MarkOf(2), RowMark::Replaced);
    EXPECT_EQ(std::string(p.Row(3)->content->begin(), p.Row(3)->content->end()), "2");
}

TEST(PendingEdits, SaveWritesEveryChangeAndStartsAfresh)
{
    TempDir dir;
    std::string path = MakeArchive(dir);
    PendingEdits p;
    ASSERT_TRUE(p.Open(path).Ok());
    ASSERT_TRUE(p.Replace(1, Text("short bravo")).Ok());
    ASSERT_TRUE(p.Rename(0, "AARDVARK.TXT").Ok());
    ASSERT_TRUE(p.Remove({2}).Ok());
    ASSERT_TRUE(p.Add({{"DELTA.TXT", Text("delta")}}).Ok());
    // An added row removed again is not written.
    ASSERT_TRUE(p.Add({{"GONE.TXT", Text("g")}}).Ok());
    // GONE.TXT is at row 4, after the three original rows and DELTA.TXT. Removing an added row
    // drops it from the save entirely.
    ASSERT_TRUE(p.Remove({4}).Ok());

    SaveReport report;
    Status saved = p.Save(SaveOptions(), &report);
    ASSERT_TRUE(saved.Ok()) << saved.Text();
    EXPECT_EQ(report.writtenPath, path);
    // Either backup name is accepted, whether or not the extension is kept.
    EXPECT_TRUE(FileExists(dir.file("EDIT.orig")) || FileExists(dir.file("EDIT.VSK.orig")));
    // The renamed row keeps its position, the removed row is gone, and the added row comes last.
    Rows want = {{"AARDVARK.TXT", "alpha"}, {"BRAVO.TXT", "short bravo"}, {"DELTA.TXT", "delta"}};
    EXPECT_EQ(Listing(path), want);
    EXPECT_FALSE(p.Changed());
    EXPECT_FALSE(p.CanUndo());
    // A successful save starts over from the written file: there is no undo history, and the three
    // rows are now the original ones.
    EXPECT_EQ(p.RowCount(), 3);
}

TEST(PendingEdits, AFailedSaveKeepsTheChangesAndTheOriginal)
{
    TempDir dir;
    std::string path = MakeArchive(dir);
    std::vector<unsigned char> before = ReadAll(path);
    PendingEdits p;
    ASSERT_TRUE(p.Open(path).Ok());
    ASSERT_TRUE(p.Replace(0, Text("changed")).Ok());
    SaveOptions o;
    // Spoils the written file before it is read back.
    o.beforeReadBack = [](const std::string& temp) {
        std::vector<unsigned char> bytes = ReadAll(temp);
        bytes.resize(bytes.size() / 2);
        WriteBytes(temp, bytes);
    };
    Status st = p.Save(o);
    EXPECT_FALSE(st.Ok());
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_TRUE(p.Changed());
    EXPECT_EQ(p.MarkOf(0), RowMark::Replaced);
    ASSERT_TRUE(p.Save(SaveOptions()).Ok());
    EXPECT_EQ(Listing(path)[0].second, "changed");
}

TEST(PendingEdits, SaveAsLeavesTheArchiveAndGoesOnFromTheNewFile)
{
    TempDir dir;
    std::string path = MakeArchive(dir);
    std::vector<unsigned char> before = ReadAll(path);
    PendingEdits p;
    ASSERT_TRUE(p.Open(path).Ok());
    ASSERT_TRUE(p.Remove({0}).Ok());
    SaveOptions o;
    o.outPath = dir.file("COPY.VSK");
    // Saving to outPath leaves the original archive untouched and makes the new file the one being
    // edited.
    ASSERT_TRUE(p.Save(o).Ok());
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(Listing(o.outPath).size(), 2u);
    EXPECT_EQ(p.Path(), o.outPath);
    EXPECT_FALSE(p.Changed());
}

TEST(PendingEdits, PicturesForBitmapEntriesBecomeGameBitmaps)
{
    // A 1x1 24-bit Windows BMP holding pure red.
    EditBytes bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                     24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0};
    struct Case {
        const char* entry;
        bool converted;
    } cases[] = {{"PIC.BMP", true}, {"NOTES.TXT", false}};
    for (const Case& c : cases) {
        EditBytes out;
        std::string note, reason;
        // Conversion depends on the entry's name: the BMP entry becomes a game bitmap, while the
        // TXT entry gets the file's bytes back unchanged.
        ASSERT_TRUE(EntryContentFromFile(c.entry, bmp, false, nullptr, out, note, reason)) << reason;
        if (!c.converted) {
            EXPECT_EQ(out, bmp) << c.entry;
            continue;
        }
        // 4 unexamined bytes, height, width, one pixel of 565 red padded to 4 bytes.
        ASSERT_EQ(out.size(), 12u) << c.entry;
        // In the 565 layout, red takes the top 5 of 16 bits, so full red is 31 shifted left by 11,
        // which is 0xF800, with green and blue zero.
        EXPECT_EQ(out[8] | out[9] << 8, 0xF800) << c.entry;
    }
    EditBytes out;
    std::string note, reason;
    // Text that is not a picture cannot become a BMP entry, and the call must say why.
    EXPECT_FALSE(EntryContentFromFile("PIC.BMP", Text("not a picture"), false, nullptr, out, note, reason));
    EXPECT_FALSE(reason.empty());
}

} // namespace
