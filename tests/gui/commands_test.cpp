// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction commands and the folder chooser, driven through the window's own handlers.
#include <dirent.h>

#include <algorithm>
#include <set>

#include <gtk/gtk.h>

#include "decode/decompressor.h"
#include <wx/config.h>

#include "gui_fixture.h"
#include "tests/core/pngread.h"
#include "support/logger.h"

namespace {

// Builds a game bitmap through MakeGameBitmap, with each pixel value derived from its row, its
// column and the seed, so that two bitmaps with different seeds hold different pixels. Width and
// height are narrowed to uint16_t. The bytes are returned as a std::string so they can serve
// directly as an entry's contents.
std::string GameBitmap(unsigned width, unsigned height, unsigned seed)
{
    std::vector<unsigned char> v = MakeGameBitmap(uint16_t(width), uint16_t(height), [seed](unsigned r, unsigned x) {
        // The sum is computed in unsigned arithmetic and then cut to 16 bits. For example, r = 0,
        // x = 0 and seed = 1 give 1 * 0x0843 = 0x0843.
        return uint16_t((r * 31 + x * 7 + seed) * 0x0843);
    });
    return std::string(v.begin(), v.end());
}

// Appends word, then the current length modulo 97, then a space, until the text holds at least n
// characters. The result can therefore overrun n by one chunk: Text("ab", 4) stops after "ab0 ",
// which is exactly 4.
std::string Text(const std::string& word, size_t n)
{
    std::string s;
    while (s.size() < n)
        s += word + std::to_string(s.size() % 97) + " ";
    return s;
}

// The BMP a game bitmap converts to, from a decoder of its own.
std::vector<unsigned char> ConvertedBitmap(const std::string& game, const std::string& path)
{
    // A decoder separate from the window's, so the expected BMP does not depend on the window's
    // options. It is given the 16-bit values at offsets 6 and 4 of the game bitmap, and the bytes
    // from offset 8 on.
    CDecompressor d(nullptr);
    CaptureOut([&] {
        d.writeBitmap(path.c_str(), LoadU16(reinterpret_cast<const unsigned char*>(game.data()) + 6),
                      LoadU16(reinterpret_cast<const unsigned char*>(game.data()) + 4),
                      reinterpret_cast<const unsigned char*>(game.data()) + 8);
    });
    // The reference file is read back and then unlinked, so the same path can be reused by the
    // next call. Tests pass "ref.bmp" more than once.
    std::vector<unsigned char> bmp = ReadAll(path);
    unlink(path.c_str());
    return bmp;
}

// The folder GTK's chooser shows as it opens, "" for its list of recent files; the
// chooser is then cancelled.
class ExpectDirShows : public wxExpectModalBase<wxDirDialog, ExpectDirShows> {
public:
    explicit ExpectDirShows(std::string* shown) : shown(shown) {}

protected:
    // Polls up to 100 times with a 10 ms sleep between tries, calling wxYield each time so GTK's
    // main loop can run and settle on a folder. Always answering wxID_CANCEL means the command
    // sees a cancelled chooser and leaves the output folder unchanged.
    int OnInvoked(wxDirDialog* dlg) const override
    {
        // GTK settles on a folder while its main loop runs; the recent files stay.
        gchar* folder = nullptr;
        for (int i = 0; i < 100 && !folder; ++i) {
            wxYield();
            folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dlg->GetHandle()));
            if (!folder)
                wxMilliSleep(10);
        }
        *shown = folder ? folder : "";
        // g_free does nothing when given null, so this is fine when no folder was found.
        g_free(folder);
        return wxID_CANCEL;
    }

private:
    std::string* shown;
};

// Counts occurrences of what in text. The search resumes one past each hit, so overlapping matches
// count: "aa" in "aaa" gives 2.
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

} // namespace

class CommandsTest : public WindowTest {
protected:
    // Chooses the output folder through the real command.
    void chooseFolder(const std::string& folder)
    {
        // The result of mkdir is ignored, so a folder left by an earlier step is accepted as it
        // is.
        mkdir(folder.c_str(), 0755);
        // Runs the real Set extract path command and answers its chooser with the folder and OK.
        // The assertion then confirms that the manager took the folder.
        wxTEST_DIALOG(menu(ID_SET_EXTRACT_PATH), ExpectDir(wxString::FromUTF8(folder.c_str()), wxID_OK));
        ASSERT_EQ(manager()->extractToPath, wxString::FromUTF8(folder.c_str()));
    }
};

TEST_F(CommandsTest, ExtractsSelectedRowsOfASortedListByTheirOwnIndex)
{
    const std::string bmp = GameBitmap(5, 3, 1);
    const std::string bmp2 = GameBitmap(4, 4, 9);
    std::vector<VskEntryPlan> entries = {
        Entry("NOTES.TXT", Text("notes", 700), STORED_CODE_NONE),
        Entry("SONG.WAV", Text("riff", 3000), STORED_CODE_ZLIB),
        Entry("HERO.MOD", Text("mesh", 2500), STORED_CODE_LZO),
        Entry("FACE.BMP", bmp, STORED_CODE_ZLIB),
        Entry("SKY.BMP", bmp2, STORED_CODE_NONE),
        Entry("LEFT.TXT", "left alone", STORED_CODE_NONE),
    };
    open(writeArchive("game.vsk", entries));
    std::string out = dir.file("out");

    // The chooser's own text; a cancelled chooser keeps the folder chosen before.
    wxString message;
    // The folder has to exist before the chooser is answered with it.
    mkdir(out.c_str(), 0755);
    wxTEST_DIALOG(menu(ID_SET_EXTRACT_PATH), ExpectDir(wxString::FromUTF8(out.c_str()), wxID_OK, &message));
    EXPECT_EQ(message, "Choose a folder to extract everything to");
    // The second chooser is cancelled, and the check below shows the first choice survives.
    wxTEST_DIALOG(menu(ID_SET_EXTRACT_PATH), ExpectDir("", wxID_CANCEL));
    EXPECT_EQ(manager()->extractToPath, wxString::FromUTF8(out.c_str()));

    // Nothing selected: nothing written, status empty.
    CaptureOut([&] { menu(ID_EXTRACT); });
    EXPECT_TRUE(FilesIn(out).empty());
    EXPECT_EQ(status(), "");

    // Clicking the same column a second time reverses the sort, as the two assertions show.
    CaptureOut([&] { clickColumn(0); });  // by name, ascending
    ASSERT_EQ(column(0), (std::vector<std::string>{"FACE.BMP", "HERO.MOD", "LEFT.TXT", "NOTES.TXT", "SKY.BMP", "SONG.WAV"}));
    CaptureOut([&] { clickColumn(0); });  // descending
    ASSERT_EQ(column(0), (std::vector<std::string>{"SONG.WAV", "SKY.BMP", "NOTES.TXT", "LEFT.TXT", "HERO.MOD", "FACE.BMP"}));
    // In descending order, display rows 0, 1, 2, 4 and 5 are SONG, SKY, NOTES, HERO and FACE; row
    // 3 (LEFT.TXT) is skipped. LEFT.TXT is the archive's last entry but display row 3, so this
    // only passes if each row is mapped back to its own entry index and not to its position in the
    // list.
    select({0, 1, 2, 4, 5});
    std::string said = CaptureOut([&] { menu(ID_EXTRACT); });

    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"SONG.WAV", "SKY.BMP", "NOTES.TXT", "HERO.MOD", "FACE.BMP"}));
    EXPECT_EQ(ReadAll(out + "/SONG.WAV"), Bytes(Text("riff", 3000)));
    EXPECT_EQ(ReadAll(out + "/HERO.MOD"), Bytes(Text("mesh", 2500)));
    EXPECT_EQ(ReadAll(out + "/NOTES.TXT"), Bytes(Text("notes", 700)));
    // FACE.BMP is stored zlib-compressed but must equal the converted BMP. This means both
    // decompression and bitmap conversion are on in a fresh window.
    EXPECT_EQ(ReadAll(out + "/FACE.BMP"), ConvertedBitmap(bmp, dir.file("ref.bmp")));
    EXPECT_EQ(ReadAll(out + "/SKY.BMP"), ConvertedBitmap(bmp2, dir.file("ref.bmp")));
    // In display order.
    size_t a = said.find("Extracting SONG.WAV..."), b = said.find("Extracting SKY.BMP..."),
           c = said.find("Extracting NOTES.TXT..."), d = said.find("Extracting HERO.MOD..."),
           e = said.find("Extracting FACE.BMP...");
    // Every find must have succeeded and the messages must come in display order. A missing
    // message would yield npos and break the chain of comparisons.
    EXPECT_TRUE(a < b && b < c && c < d && d < e) << said;
    EXPECT_NE(said.find("Path is " + out + "/SONG.WAV!"), std::string::npos);
    EXPECT_EQ(status(), "");
}

TEST_F(CommandsTest, MissingArchiveAsksAndCancelEndsTheCommand)
{
    // A.TXT and C.TXT lie in this archive, B.TXT in an archive file that is not there.
    VskWriter w;
    w.addDirectory(Directory({Entry("A.TXT", "first"), Entry("C.TXT", "third")}));
    VskDirectoryPlan gone = Directory({Entry("B.TXT", "second")}, "GONE.VSK");
    // B.TXT's entry points at GONE.VSK, which is never written, so extracting it has to ask about
    // the missing archive.
    gone.dataHere = false;
    w.addDirectory(gone);
    open(writeArchive("split.vsk", w));
    CaptureOut([&] { clickColumn(0); });
    ASSERT_EQ(column(0), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));

    struct Case {
        int answer;
        bool thirdWritten;
    } cases[] = {{wxOK, true}, {wxCANCEL, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answer);
        // Each case uses its own folder so files from the OK run cannot satisfy the Cancel run's
        // checks.
        std::string out = dir.file(k.answer == wxOK ? "ok" : "cancel");
        chooseFolder(out);
        select({0, 1, 2});
        BoxSeen box;
        CaptureOut([&] { wxTEST_DIALOG(menu(ID_EXTRACT), ExpectBox(k.answer, &box)); });
        EXPECT_EQ(box.shown, 1);
        EXPECT_EQ(box.message, "Unable to open GONE.VSK!\n\nPlease check that the file exists.");
        EXPECT_EQ(box.caption, "RA3 Vesk Browser Error!");
        // The mask requires both buttons, whatever else the style holds.
        EXPECT_EQ(box.style & (wxOK | wxCANCEL), wxOK | wxCANCEL);
        EXPECT_TRUE(box.style & wxICON_ERROR);
        EXPECT_EQ(ReadAll(out + "/A.TXT"), Bytes("first"));
        EXPECT_FALSE(FileExists(out + "/B.TXT"));
        EXPECT_EQ(FileExists(out + "/C.TXT"), k.thirdWritten);
        EXPECT_EQ(status(), "");
    }
}

TEST_F(CommandsTest, OptionItemsSwitchConversionAndDecompression)
{
    const std::string bmp = GameBitmap(3, 2, 4);
    VskEntryPlan packedBmp = Entry("PACKED.BMP", bmp, STORED_CODE_ZLIB);
    VskEntryPlan plainBmp = Entry("PLAIN.BMP", bmp, STORED_CODE_NONE);
    VskEntryPlan packedWav = Entry("PACKED.WAV", Text("wave", 900), STORED_CODE_LZO);
    open(writeArchive("opts.vsk", {packedBmp, plainBmp, packedWav}));
    const std::vector<unsigned char> converted = ConvertedBitmap(bmp, dir.file("ref.bmp"));
    // The entry's bytes as stored in the archive. This is what lands on disk when decompression is
    // off.
    std::vector<unsigned char> packedBmpBody = VskWriter::entryBody(packedBmp);
    std::vector<unsigned char> packedWavBody = VskWriter::entryBody(packedWav);

    struct Case {
        int id;
        bool checked;
        const char* said;
        unsigned options;
        // The cases run in sequence, and each starts from the options the previous one left. A
        // fresh window starts at 3, and the printed arithmetic shows Convert bitmaps clears or
        // sets 2 and Decompress clears or sets 1.
        std::vector<unsigned char> packedBmp, plainBmp, packedWav;
    } cases[] = {
        {ID_CONVERT_BITMAPS, false, "Unchecked!\n3 & ~2 = 1\n", 1, Bytes(bmp), Bytes(bmp), Bytes(Text("wave", 900))},
        {ID_CONVERT_BITMAPS, true, "Checked!\n1 | 2 = 3\n", 3, converted, converted, Bytes(Text("wave", 900))},
        // Still compressed data is copied as it lies and never converted.
        {ID_DECOMPRESS, false, "Disabling option!\n3 & ~1 = 2\n", 2, packedBmpBody, converted, packedWavBody},
        {ID_DECOMPRESS, true, "Enabling option!\n2 | 1 = 3\n", 3, converted, converted, Bytes(Text("wave", 900))},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        EXPECT_EQ(CaptureOut([&] { toggle(c.id, c.checked); }), c.said);
        EXPECT_EQ(manager()->options, c.options);
        EXPECT_EQ(manager()->decompressor->convertBitmaps, (c.options & OPT_CONVERT_BITMAPS) != 0);
        // The folders o0 to o3 keep the output of each case apart.
        std::string out = dir.file("o" + std::to_string(n++));
        chooseFolder(out);
        select({0, 1, 2});
        CaptureOut([&] { menu(ID_EXTRACT); });
        EXPECT_EQ(ReadAll(out + "/PACKED.BMP"), c.packedBmp);
        EXPECT_EQ(ReadAll(out + "/PLAIN.BMP"), c.plainBmp);
        EXPECT_EQ(ReadAll(out + "/PACKED.WAV"), c.packedWav);
    }
}

TEST_F(CommandsTest, PictureItemsFollowDecompressAndShapeEveryExtraction)
{
    // Both sit right after Decompress files, unchecked on a fresh start.
    const wxMenuItemList& items = frame()->fileMenu->GetMenuItems();
    // The picture items are located relative to Decompress files, not by absolute position in the
    // menu.
    auto at = std::find_if(items.begin(), items.end(), [](wxMenuItem* i) { return i->GetId() == ID_DECOMPRESS; });
    ASSERT_NE(at, items.end());
    struct Item {
        int id;
        const char* label;
    } const expected[] = {{ID_SAVE_PNG, "Save pictures as PNG"}, {ID_FULL_RANGE, "Full-range colours"}};
    for (const Item& want : expected) {
        ++at;
        ASSERT_NE(at, items.end());
        EXPECT_EQ((*at)->GetId(), want.id);
        EXPECT_EQ((*at)->GetItemLabelText(), want.label);
        EXPECT_TRUE((*at)->IsCheckable());
        EXPECT_FALSE((*at)->IsChecked());
    }

    // White then red, 2 x 1: plain and stretched, as the PNG holds them.
    std::string white("hdr!\x01\x00\x02\x00\xff\xff\x00\xf8", 12);
    // NOTE.TXT is there to check that only the picture's file name changes with the PNG option.
    open(writeArchive("pics.vsk", {Entry("FACE.BMP", white, STORED_CODE_ZLIB), Entry("NOTE.TXT", "note")}));
    struct Case {
        bool png, fullRange;
        std::set<std::string> files;
        std::vector<unsigned char> rgb;
    } cases[] = {
        {true, false, {"FACE.png", "NOTE.TXT"}, {0xf8, 0xfc, 0xf8, 0xf8, 0, 0}},
        {true, true, {"FACE.png", "NOTE.TXT"}, {0xff, 0xff, 0xff, 0xff, 0, 0}},
        {false, true, {"FACE.BMP", "NOTE.TXT"}, {0xff, 0xff, 0xff, 0xff, 0, 0}},
    };
    // Passing false fetches the existing config object without creating one. The null check guards
    // the reads below.
    wxConfigBase* settings = wxConfigBase::Get(false);
    ASSERT_NE(settings, nullptr);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "png " << c.png << ", full range " << c.fullRange);
        toggle(ID_SAVE_PNG, c.png);
        toggle(ID_FULL_RANGE, c.fullRange);
        EXPECT_EQ(manager()->picture.format == PictureFormat::Png, c.png);
        EXPECT_EQ(manager()->picture.fullRange, c.fullRange);
        // The default passed is the opposite of the expected value, so the check only passes if
        // toggling actually wrote the setting.
        EXPECT_EQ(settings->ReadBool("/Pictures/SavePng", !c.png), c.png);
        EXPECT_EQ(settings->ReadBool("/Pictures/FullRange", !c.fullRange), c.fullRange);
        // Extract selected and Extract all bitmaps alike.
        for (int command : {ID_EXTRACT, ID_EXTRACT_BITMAPS}) {
            std::string out = dir.file("p" + std::to_string(n++));
            chooseFolder(out);
            select({0, 1});
            CaptureOut([&] { menu(command); });
            // The set is sorted, and "FACE.png" and "FACE.BMP" both sort before "NOTE.TXT", so the
            // first element is the picture.
            std::string picture = *c.files.begin();
            RgbPicture got;
            std::vector<unsigned char> bytes = ReadAll(out + "/" + picture);
            ASSERT_TRUE(c.png ? ReadPng(bytes, got) : ReadBmp(bytes, got)) << picture;
            EXPECT_EQ(got.rgb, c.rgb);
            // The full file set is only checked for Extract selected, since Extract all bitmaps
            // writes the picture alone.
            if (command == ID_EXTRACT) {
                EXPECT_EQ(FilesIn(out), c.files);
            }
        }
    }

    // The next start puts back what was chosen.
    toggle(ID_SAVE_PNG, false);
    toggle(ID_FULL_RANGE, false);
    // Both settings are switched off in the menu but stored as true, so the restore below must
    // read them from the config and not keep the menu state.
    settings->Write("/Pictures/SavePng", true);
    settings->Write("/Pictures/FullRange", true);
    frame()->RestorePictureOptions(*settings);
    EXPECT_TRUE(frame()->fileMenu->IsChecked(ID_SAVE_PNG));
    EXPECT_TRUE(frame()->fileMenu->IsChecked(ID_FULL_RANGE));
    EXPECT_EQ(manager()->picture.format, PictureFormat::Png);
    EXPECT_TRUE(manager()->picture.fullRange);
    // Toggling both off again also writes false to the config, as the loop showed toggles do.
    toggle(ID_SAVE_PNG, false);
    toggle(ID_FULL_RANGE, false);
}

TEST_F(CommandsTest, ExtractAllTakesEveryRowOfItsTypeOnly)
{
    std::vector<VskEntryPlan> entries = {
        Entry("A.BMP", GameBitmap(2, 2, 1), STORED_CODE_NONE), Entry("ONE.WAV", "riff1", STORED_CODE_ZLIB),
        Entry("B.BMP", GameBitmap(3, 1, 2), STORED_CODE_LZO),  Entry("GUIDE.DOC", "doc", STORED_CODE_NONE),
        Entry("PAGE.HTM", "<p>", STORED_CODE_ZLIB),             Entry("TWO.WAV", "riff2", STORED_CODE_NONE),
        Entry("MORE.HTML", "<html>", STORED_CODE_NONE),         Entry("README.TXT", "text", STORED_CODE_NONE),
    };
    open(writeArchive("all.vsk", entries));
    // Only README.TXT is selected, and the Extract all commands must ignore it.
    select({7});  // the selection plays no part

    struct Case {
        int id;
        std::set<std::string> files;
        const char* last;
    } cases[] = {
        {ID_EXTRACT_BITMAPS, {"A.BMP", "B.BMP"}, "Done! B.BMP"},
        {ID_EXTRACT_WAVS, {"ONE.WAV", "TWO.WAV"}, "Done! TWO.WAV"},
        {ID_EXTRACT_DOCS, {"GUIDE.DOC"}, "Done! GUIDE.DOC"},
        {ID_EXTRACT_HTML, {"PAGE.HTM", "MORE.HTML"}, "Done! MORE.HTML"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        std::string out = dir.file("all" + std::to_string(c.id));
        chooseFolder(out);
        CaptureOut([&] { menu(c.id); });
        EXPECT_EQ(FilesIn(out), c.files);
        EXPECT_EQ(status(), c.last);
    }
    // Spot checks on contents: ONE.WAV was stored zlib-compressed and must come out decompressed.
    EXPECT_EQ(ReadAll(dir.file("all" + std::to_string(ID_EXTRACT_WAVS)) + "/ONE.WAV"), Bytes("riff1"));
    EXPECT_EQ(ReadAll(dir.file("all" + std::to_string(ID_EXTRACT_HTML)) + "/MORE.HTML"), Bytes("<html>"));
}

TEST_F(CommandsTest, ExtractAllOfATypeWithoutRowsLeavesTheStatusBarAlone)
{
    open(writeArchive("wavs.vsk", {Entry("ONE.WAV", "riff1")}));
    chooseFolder(dir.file("out"));
    CaptureOut([&] { menu(ID_EXTRACT_WAVS); });
    ASSERT_EQ(status(), "Done! ONE.WAV");
    // Urgent text is shown at once, as the throttling test confirms. The commands below find no
    // rows of their type and must not overwrite it.
    frame()->ShowProgress("Something since", true);
    for (int id : {ID_EXTRACT_BITMAPS, ID_EXTRACT_DOCS, ID_EXTRACT_HTML}) {
        SCOPED_TRACE(id);
        CaptureOut([&] { menu(id); });
        EXPECT_EQ(status(), "Something since");
    }
}

TEST_F(CommandsTest, NamesCannotLeaveTheChosenFolder)
{
    std::vector<VskEntryPlan> entries = {
        Entry("../ESCAPE.TXT", "up"),       Entry("..", "dots"),         Entry("sub/../../DEEP.TXT", "deep"),
        Entry("..\\WIN.TXT", "backslash"), Entry("/ABS.TXT", "absolute"), Entry("OK.TXT", "fine"),
    };
    open(writeArchive("evil.vsk", entries));
    std::string out = dir.file("box");
    chooseFolder(out);
    // A snapshot of the parent folder, so any file written beside the chosen folder would show up.
    std::set<std::string> before = FilesIn(dir.path());
    menu(ID_SELECT_ALL);
    CaptureOut([&] { menu(ID_EXTRACT); });
    CaptureOut([&] { menu(ID_EXTRACT_DOCS); });  // no rows of that type: nothing at all

    EXPECT_EQ(FilesIn(dir.path()), before);  // nothing beside the folder
    EXPECT_FALSE(FileExists("/ABS.TXT"));
    std::set<std::string> inside = FilesIn(out);
    // All six entries land inside the folder, each under a distinct name, and none is dropped.
    EXPECT_EQ(inside.size(), entries.size());
    for (const std::string& name : inside)
        EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(ReadAll(out + "/OK.TXT"), Bytes("fine"));
    // The slash in "../ESCAPE.TXT" becomes an underscore, giving ".._ESCAPE.TXT".
    EXPECT_EQ(ReadAll(out + "/.._ESCAPE.TXT"), Bytes("up"));
}

TEST_F(CommandsTest, UnwritableFolderIsReportedNotDone)
{
    open(writeArchive("fail.vsk", {Entry("ONE.TXT", "1"), Entry("TWO.WAV", "2"), Entry("THREE.WAV", "3")}));
    // A plain file where the folder should be: no user, not even root, can write below it.
    std::string blocked = dir.file("blocked");
    // A plain file stands where the folder should be. It is set directly through SetExtractToPath,
    // because the chooser path would try mkdir on it.
    ASSERT_TRUE(WriteBytes(blocked, Bytes("not a folder")));
    CaptureOut([&] { manager()->SetExtractToPath(wxString::FromUTF8(blocked.c_str())); });

    menu(ID_SELECT_ALL);
    BoxSeen box;
    std::string said = CaptureOut([&] { wxTEST_DIALOG(menu(ID_EXTRACT), ExpectBox(wxOK, &box)); });
    EXPECT_EQ(box.shown, 1);
    EXPECT_EQ(box.message, "3 entries could not be extracted.\n\nlog.html lists them.");
    EXPECT_EQ(box.caption, "RA3 Vesk Browser Error!");
    // Unlike the missing-archive box, this one offers only OK.
    EXPECT_EQ(box.style & (wxOK | wxCANCEL), wxOK);
    EXPECT_TRUE(box.style & wxICON_ERROR);
    EXPECT_EQ(status(), "");
    // No "index = " line appears in the console output when entries fail.
    EXPECT_EQ(said.find("index = "), std::string::npos);
    std::string log = logText();
    for (const char* name : {"ONE.TXT", "TWO.WAV", "THREE.WAV"})
        EXPECT_NE(log.find(std::string("Unable to extract ") + name), std::string::npos) << log;

    // Extract all: the driver sums up itself, and the status bar keeps the failure.
    BoxSeen allBox;
    // Both WAVs fail, so the box counts 2. The status bar ends on the last WAV's failure.
    CaptureOut([&] { wxTEST_DIALOG(menu(ID_EXTRACT_WAVS), ExpectBox(wxOK, &allBox)); });
    EXPECT_EQ(allBox.message, "2 entries could not be extracted.\n\nlog.html lists them.");
    EXPECT_EQ(status(), "Failed! THREE.WAV");
    // TWO.WAV is logged once by the earlier Extract selected run and once by this one.
    EXPECT_EQ(Count(logText(), "Unable to extract TWO.WAV"), 2u);
}

TEST_F(CommandsTest, ProgressRepaintsAreThrottledButNoTextIsLost)
{
    // The pause lets any earlier repaint's interval pass, so the first text is shown at once, as
    // the next check expects.
    wxMilliSleep(60);
    frame()->ShowProgress("Extracting A...", false);
    EXPECT_EQ(status(), "Extracting A...");
    // Within the interval a text waits for the event loop, unless it is urgent; either
    // way the last one is what stays.
    frame()->ShowProgress("Done! A", false);
    // runPending processes queued events, which lets a deferred text reach the status bar.
    runPending();
    EXPECT_EQ(status(), "Done! A");
    frame()->ShowProgress("Extracting B...", false);
    frame()->ShowProgress("Failed! B", true);
    EXPECT_EQ(status(), "Failed! B");
    // The deferred "Extracting B..." must not replace the later urgent text once the queue is
    // processed.
    runPending();
    EXPECT_EQ(status(), "Failed! B");
    // A waiting text does not come back after the command has cleared the status bar.
    frame()->ShowProgress("Extracting C...", false);
    // With nothing selected, the command clears the status bar, and the pending "Extracting C..."
    // must not reappear afterwards.
    CaptureOut([&] { menu(ID_EXTRACT); });
    runPending();
    EXPECT_EQ(status(), "");
}

TEST_F(CommandsTest, FolderChooserOpensInTheCurrentOutputFolder)
{
    std::string out = dir.file("out");
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    struct Case {
        const char* what;
        std::string chosen;
        std::string shown;
    } cases[] = {
        {"none chosen yet: the current folder", "", dir.path()},
        {"the chosen folder", out, out},
        {"a chosen folder since removed: the current folder", dir.file("gone"), dir.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set directly, so a folder that does not exist can be recorded as the output folder.
        CaptureOut([&] { manager()->SetExtractToPath(wxString::FromUTF8(c.chosen.c_str())); });
        // If the chooser never opened, this sentinel would remain and fail the comparison.
        std::string shown = "(not asked)";
        wxTEST_DIALOG(menu(ID_SET_EXTRACT_PATH), ExpectDirShows(&shown));
        EXPECT_EQ(shown, c.shown);
        // Cancelled: the output folder stays as it was.
        EXPECT_EQ(manager()->extractToPath, wxString::FromUTF8(c.chosen.c_str()));
    }
}

// A full disk fails every row after the first, so the run stops there and one box tells
// why, with the system's reason.
TEST_F(CommandsTest, FullDiskStopsTheRunWithOneBox)
{
    std::vector<VskEntryPlan> entries;
    // There are 300 WAVs of 200 bytes each, named R1000 to R1299, with R1000 first in archive
    // order.
    for (int i = 0; i < 300; ++i)
        entries.push_back(Entry("R" + std::to_string(1000 + i) + ".WAV", std::string(200, 'w')));
    open(writeArchive("full.vsk", entries));
    std::string out = dir.file("full");
    mkdir(out.c_str(), 0755);
    // R1000.WAV is made a symlink to /dev/full, where writes fail with ENOSPC, the "No space left
    // on device" in the box below.
    ASSERT_EQ(symlink("/dev/full", (out + "/R1000.WAV").c_str()), 0);
    CaptureOut([&] { manager()->SetExtractToPath(wxString::FromUTF8(out.c_str())); });

    BoxSeen box;
    CaptureOut([&] { wxTEST_DIALOG(menu(ID_EXTRACT_WAVS), ExpectBox(wxOK, &box)); });
    EXPECT_EQ(box.shown, 1);
    EXPECT_TRUE(box.message.StartsWith("Extraction stopped: the output file cannot be written: No space left on "
                                       "device.\n\n"))
        << box.message;
    // Either wording is accepted, since the box may report one failed entry or several.
    EXPECT_TRUE(box.message.EndsWith("log.html lists them.") || box.message.EndsWith("log.html lists it."))
        << box.message;
    // Fewer files than entries shows the run stopped early. The symlink itself counts as one file.
    EXPECT_LT(FilesIn(out).size(), entries.size());
}
