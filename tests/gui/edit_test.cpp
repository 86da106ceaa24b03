// SPDX-License-Identifier: GPL-2.0-or-later
// Changing an archive in the window: the Edit menu, marks, undo and redo, Save and Save
// as..., files dropped on the rows, and the question about changes not saved.
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <wx/dcclient.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/progdlg.h>
#include <wx/srchctrl.h>

#include "app/edit/pendingedits.h"
#include "app/gallery/thumbgallery.h"
#include "app/progress/progressrun.h"
#include "engine/archivewriter.h"
#include "gui_fixture.h"
#include "pointer.h"
#include "readback.h"

namespace {

void WriteFile(const std::string& path, const std::string& text)
{
    // The stream is a temporary that closes at the end of the statement, so the whole file is on
    // disk before the caller goes on; binary mode writes the bytes unchanged.
    std::ofstream(path, std::ios::binary) << text;
}

// A 2x1 24-bit Windows BMP: pure red, then pure white.
std::string RedWhiteBmp()
{
    const unsigned char b[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
                               1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 255, 255, 255, 255, 0, 0};
    // sizeof b counts the whole array, so the zero bytes inside and at the end are kept rather
    // than cut off at the first one, as a C string would be.
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

// Adds helpers to the window fixture that find rows by name in their shown order, read marks, the
// title and the change count, and drive rename and save the way a user does.
class EditTest : public WindowTest {
protected:
    // Writes and opens a four-entry archive that mixes plain, zlib and LZO entries and one game
    // bitmap, so each edit test starts from the same rows; returns the path for reading the
    // archive back.
    std::string openSample(const std::string& name = "EDIT.VSK")
    {
        std::vector<unsigned char> pic = MakeGameBitmap(2, 1, [](unsigned, unsigned) { return uint16_t(0x1234); });
        std::string path = writeArchive(name, {Entry("ALPHA.TXT", "alpha"), Entry("BRAVO.TXT", std::string(500, 'b'), STORED_CODE_ZLIB),
                                               Entry("CHARLIE.TXT", "charlie"), {"PIC.BMP", pic, STORED_CODE_LZO}});
        open(path);
        return path;
    }

    // Searches the first column as it is shown now, so the answer follows sorting and filtering;
    // -1 means no shown row has that name.
    long positionOf(const std::string& name)
    {
        std::vector<std::string> names = column(0);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return long(i);
        return -1;
    }

    // A missing name fails the test, and since an ASSERT in a helper returns only from the helper,
    // the selection is then left unchanged.
    void focus(const std::string& name)
    {
        long pos = positionOf(name);
        ASSERT_GE(pos, 0) << name;
        list()->SelectOnly(pos);
    }

    // Maps the row's shown position to its item data, the index RowMarkOf takes, so the mark still
    // belongs to the same entry after rows are sorted.
    int markOf(const std::string& name) { return list()->RowMarkOf(int(list()->GetItemData(positionOf(name)))); }

    std::string title() { return std::string(frame()->GetTitle().utf8_str()); }
    // Field 1 of the status bar holds the counts, where text such as "; 5 changes" appears.
    std::string counts() { return std::string(frame()->statusBar->GetStatusText(1).utf8_str()); }

    // Renames the focused row in place as a user does: F2, the new name typed, Enter.
    void renameInPlace(const std::string& name)
    {
        // Rename opens the list's in-place edit field; GetEditControl is checked to be non-null
        // because the steps below need it.
        menu(ID_EDIT_RENAME);
        wxTextCtrl* field = list()->GetEditControl();
        ASSERT_NE(field, nullptr);
        // The whole new name is set at once instead of being typed key by key.
        field->SetValue(wxString::FromUTF8(name.c_str()));
        wxKeyEvent enter(wxEVT_CHAR);
        enter.m_keyCode = WXK_RETURN;
        enter.SetEventObject(field);
        // A Return char event sent to the field's own handler ends the edit as pressing the key
        // would.
        field->GetEventHandler()->ProcessEvent(enter);
        // Pending events are run so whatever Enter queued has happened before the caller looks at
        // the row.
        runPending();
    }

    void save(BoxSeen* box = nullptr)
    {
        if (box) {
            // The box is answered with OK, and its text is recorded in box for the caller to
            // check.
            wxTEST_DIALOG(CaptureOut([&] { menu(ID_SAVE); }), ExpectBox(wxOK, box));
        } else {
            CaptureOut([&] { menu(ID_SAVE); });
        }
        // Events queued by the save are run before the test goes on to read the title or the file.
        runPending();
    }
};

TEST_F(EditTest, EditMenuAndTheRowsMenuHoldTheEditingCommands)
{
    wxMenuBar* bar = frame()->GetMenuBar();
    int at = bar->FindMenu("Edit");
    ASSERT_NE(at, wxNOT_FOUND);
    EXPECT_EQ(bar->GetMenu(size_t(at)), frame()->editMenu);
    // The last menu is Help, so Edit must be the one before it.
    EXPECT_EQ(size_t(at), bar->GetMenuCount() - 2) << "just before Help";
    struct Item {
        int id;
        const char* label;
    } const items[] = {{ID_EDIT_REPLACE, "&Replace with file..."}, {ID_EDIT_ADD, "&Add files..."},
                       {ID_EDIT_RENAME, "Re&name\tF2"},          {ID_EDIT_REMOVE, "Re&move\tDel"},
                       {-1, ""},                                 {ID_EDIT_UNDO, "&Undo\tCtrl+Z"},
                       {ID_EDIT_REDO, "Re&do\tCtrl+Y"}};
    const wxMenuItemList& got = frame()->editMenu->GetMenuItems();
    // Only the first seven items are compared with the table; any items after them are not
    // checked.
    ASSERT_GE(got.size(), sizeof items / sizeof items[0]);
    size_t i = 0;
    for (wxMenuItem* item : got) {
        if (i == sizeof items / sizeof items[0])
            break;
        // An id below zero in the table stands for a separator, which has no label to compare.
        if (items[i].id < 0)
            EXPECT_TRUE(item->IsSeparator());
        else
            EXPECT_EQ(item->GetItemLabel(), items[i].label);
        ++i;
    }
    // Save and Save as... in File, before Exit.
    size_t save = 0, saveAs = 0, exitAt = 0;
    ASSERT_NE(frame()->fileMenu->FindChildItem(ID_SAVE, &save), nullptr);
    ASSERT_NE(frame()->fileMenu->FindChildItem(ID_SAVE_AS, &saveAs), nullptr);
    ASSERT_NE(frame()->fileMenu->FindChildItem(ID_EXIT, &exitAt), nullptr);
    EXPECT_EQ(frame()->fileMenu->FindItem(ID_SAVE)->GetItemLabel(), "&Save\tCtrl+S");
    EXPECT_EQ(frame()->fileMenu->FindItem(ID_SAVE_AS)->GetItemLabel(), "Save &as...\tCtrl+Shift+S");
    // FindChildItem fills in each item's position, so these compare the order in File: Save, then
    // Save as..., then Exit.
    EXPECT_LT(save, saveAs);
    EXPECT_LT(saveAs, exitAt);

    openSample();
    focus("ALPHA.TXT");
    // RowsMenu hands back a menu the caller owns; the unique_ptr deletes it at the end of the
    // test.
    std::unique_ptr<wxMenu> rows(frame()->RowsMenu());
    for (int id : {ID_EDIT_REPLACE, ID_EDIT_ADD, ID_EDIT_RENAME, ID_EDIT_REMOVE, ID_EDIT_UNDO, ID_EDIT_REDO})
        EXPECT_NE(rows->FindItem(id), nullptr) << id;
    EXPECT_TRUE(rows->IsEnabled(ID_EDIT_REMOVE));
    EXPECT_FALSE(rows->IsEnabled(ID_EDIT_UNDO)) << "nothing to undo yet";
}

TEST_F(EditTest, EachChangeIsMarkedUndoneRedoneAndReadBackFromTheSavedArchive)
{
    std::string path = openSample();
    EXPECT_EQ(title(), "EDIT.VSK - Zoravel 3 Browser");
    std::string newAlpha = dir.file("alpha-new.txt"), delta = dir.file("DELTA.TXT"), picture = dir.file("pic.bmp");
    WriteFile(newAlpha, "a new alpha");
    WriteFile(delta, "delta");
    // This BMP is put onto the PIC.BMP entry below.
    WriteFile(picture, RedWhiteBmp());

    focus("ALPHA.TXT");
    wxTEST_DIALOG(menu(ID_EDIT_REPLACE), ExpectFile(wxString::FromUTF8(newAlpha.c_str())));
    wxTEST_DIALOG(menu(ID_EDIT_ADD), ExpectFile(wxString::FromUTF8(delta.c_str())));
    focus("BRAVO.TXT");
    renameInPlace("BRAVO2.TXT");
    focus("CHARLIE.TXT");
    menu(ID_EDIT_REMOVE);
    // A picture put back on a bitmap row becomes a game bitmap.
    ASSERT_TRUE(frame()->ReplaceFromFile(int(list()->GetItemData(positionOf("PIC.BMP"))), wxString::FromUTF8(picture.c_str())));

    struct Mark {
        const char* name;
        RowMark mark;
    } const marks[] = {{"ALPHA.TXT", RowMark::Replaced}, {"DELTA.TXT", RowMark::Added}, {"BRAVO2.TXT", RowMark::Renamed},
                       {"CHARLIE.TXT", RowMark::Removed}, {"PIC.BMP", RowMark::Replaced}};
    for (const Mark& m : marks)
        EXPECT_EQ(markOf(m.name), int(m.mark)) << m.name;
    EXPECT_EQ(title(), "EDIT.VSK * - Zoravel 3 Browser");
    // Five changes, one for each edit above; the size column then shows 11 for ALPHA.TXT, the
    // length of "a new alpha".
    EXPECT_NE(counts().find("; 5 changes"), std::string::npos) << counts();
    // The list shows the new sizes.
    EXPECT_EQ(std::string(list()->GetCellContentsString(positionOf("ALPHA.TXT"), 1).utf8_str()), "11");

    // Every step back, then forward again.
    for (int i = 0; i < 5; ++i)
        menu(ID_EDIT_UNDO);
    // After five undos every change is gone, and so is the star in the title.
    EXPECT_EQ(title(), "EDIT.VSK - Zoravel 3 Browser");
    // DELTA.TXT is gone again, and BRAVO.TXT and CHARLIE.TXT are back under their old names.
    EXPECT_EQ(column(0), (std::vector<std::string>{"ALPHA.TXT", "BRAVO.TXT", "CHARLIE.TXT", "PIC.BMP"}));
    for (const char* name : {"ALPHA.TXT", "BRAVO.TXT", "CHARLIE.TXT", "PIC.BMP"})
        EXPECT_EQ(markOf(name), 0) << name;
    EXPECT_EQ(counts().find("change"), std::string::npos) << counts();
    for (int i = 0; i < 5; ++i)
        menu(ID_EDIT_REDO);
    EXPECT_EQ(title(), "EDIT.VSK * - Zoravel 3 Browser");

    save();
    EXPECT_EQ(title(), "EDIT.VSK - Zoravel 3 Browser");
    // The added entry takes its place in the directory's sorted order.
    Listing got = ReadBack(path);
    // Read from disk: CHARLIE.TXT was removed, so four entries remain, and DELTA.TXT sits between
    // BRAVO2.TXT and PIC.BMP.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], (std::pair<std::string, std::string>("ALPHA.TXT", "a new alpha")));
    EXPECT_EQ(got[1], (std::pair<std::string, std::string>("BRAVO2.TXT", std::string(500, 'b'))));
    EXPECT_EQ(got[2], (std::pair<std::string, std::string>("DELTA.TXT", "delta")));
    EXPECT_EQ(got[3].first, "PIC.BMP");
    // The expected picture is built with the same helper as the sample, with one value in column 0
    // and another in every other column.
    std::vector<unsigned char> bitmap = MakeGameBitmap(2, 1, [](unsigned, unsigned c) { return uint16_t(c == 0 ? 0xF800 : 0xFFFF); });
    // Everything from the fifth byte on is compared; the first four bytes are left out.
    EXPECT_EQ(got[3].second.substr(4), std::string(bitmap.begin() + 4, bitmap.end()));
    // The original is kept beside the archive under either of two names, and either one passes.
    EXPECT_TRUE(FileExists(dir.file("EDIT.orig")) || FileExists(dir.file("EDIT.VSK.orig")));
    for (const char* name : {"ALPHA.TXT", "BRAVO2.TXT", "PIC.BMP", "DELTA.TXT"})
        EXPECT_EQ(markOf(name), 0) << name;
}

TEST_F(EditTest, ChangedRowsAreExtractedWithTheirNewContent)
{
    openSample();
    std::string file = dir.file("new.txt"), echo = dir.file("ECHO.TXT"), fox = dir.file("FOX.TXT");
    WriteFile(file, "brand new bravo");
    WriteFile(echo, "echo");
    WriteFile(fox, std::string(3000, 'f'));
    // BRAVO.TXT is a zlib entry, so its replacement must be written out as the new plain text.
    ASSERT_TRUE(frame()->ReplaceFromFile(int(list()->GetItemData(positionOf("BRAVO.TXT"))), wxString::FromUTF8(file.c_str())));
    // Several new contents at once, each read from its own place among the others.
    wxArrayString added;
    added.push_back(wxString::FromUTF8(echo.c_str()));
    added.push_back(wxString::FromUTF8(fox.c_str()));
    // Both files are added in one call.
    ASSERT_TRUE(frame()->AddFiles(added));
    std::vector<long> all;
    // Every row is selected, so the extraction covers unchanged, replaced and added entries
    // together.
    for (long pos = 0; pos < list()->GetItemCount(); ++pos)
        all.push_back(pos);
    select(all);
    std::string out = dir.file("out");
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(out.c_str())));
    CaptureOut([&] {
        // Set before the command so Extract writes into out.
        manager()->SetExtractToPath(wxString::FromUTF8(out.c_str()));
        menu(ID_EXTRACT);
    });
    struct Want {
        const char* name;
        std::string content;
    } const wants[] = {{"ALPHA.TXT", "alpha"}, {"BRAVO.TXT", "brand new bravo"}, {"CHARLIE.TXT", "charlie"},
                       {"ECHO.TXT", "echo"},   {"FOX.TXT", std::string(3000, 'f')}};
    for (const Want& w : wants)
        EXPECT_EQ(ReadText(out + "/" + w.name), w.content) << w.name;
}

// Marked rows are drawn bold: the name column fits them so, keeps fitting the others,
// and comes back to its width when the change is undone.
TEST_F(EditTest, TheNameColumnFitsMarkedRowsAndComesBackOnUndo)
{
    openSample();
    int before = list()->GetColumnWidth(0);
    const std::string name = "A_MUCH_LONGER_NAME_ADDED.TXT";
    std::string file = dir.file(name);
    WriteFile(file, "long");
    wxArrayString added;
    added.push_back(wxString::FromUTF8(file.c_str()));
    ASSERT_TRUE(frame()->AddFiles(added));
    // Two device contexts on the list, one using its font and one the bold version, to measure
    // text the way each kind of row is drawn.
    wxClientDC plain(list()), bold(list());
    plain.SetFont(list()->GetFont());
    bold.SetFont(list()->GetFont().Bold());
    // The 8 pixels added to each measured width below are the space by which a cell's text stops
    // short of the column's edge.
    int width = list()->GetColumnWidth(0);
    // A cell's text is cut 8 pixels before the column's edge.
    EXPECT_GE(width, bold.GetTextExtent(name).GetWidth() + 8);
    // The plain rows must still fit too: making room for the bold name must not come at their
    // cost.
    for (long row = 0; row < list()->GetItemCount(); ++row) {
        wxString text = list()->GetCellContentsString(row, 0);
        EXPECT_GE(width, plain.GetTextExtent(text).GetWidth() + 8) << text;
    }
    menu(ID_EDIT_UNDO);
    // Undoing the add must give back exactly the width measured before it.
    EXPECT_EQ(list()->GetColumnWidth(0), before);
}

TEST_F(EditTest, UndoingEverythingLeavesNothingToSave)
{
    std::string path = openSample();
    // The bytes before any change, to compare with after the save.
    std::vector<unsigned char> before = ReadAll(path);
    focus("ALPHA.TXT");
    menu(ID_EDIT_REMOVE);
    focus("CHARLIE.TXT");
    renameInPlace("C.TXT");
    menu(ID_EDIT_UNDO);
    menu(ID_EDIT_UNDO);
    // Two undos take back the rename and then the remove, so nothing is left pending.
    EXPECT_FALSE(frame()->HasPendingChanges());
    save();
    // With nothing pending, the save leaves the file byte for byte as it was and writes no backup.
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_FALSE(FileExists(dir.file("EDIT.orig")));
}

TEST_F(EditTest, RefusedNamesAreToldAndChangeNothing)
{
    openSample();
    focus("ALPHA.TXT");
    BoxSeen box;
    // CHARLIE.TXT is already taken, so the rename is refused with a box, which is answered with
    // OK.
    wxTEST_DIALOG(renameInPlace("CHARLIE.TXT"), ExpectBox(wxOK, &box));
    EXPECT_NE(box.message.Find("Cannot rename ALPHA.TXT"), wxNOT_FOUND) << box.message;
    EXPECT_FALSE(frame()->HasPendingChanges());
    EXPECT_EQ(title(), "EDIT.VSK - Zoravel 3 Browser");
}

TEST_F(EditTest, AddingFilesOfNamesThereAsksOnce)
{
    openSample();
    std::string sub = dir.file("in");
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(sub.c_str())));
    WriteFile(sub + "/alpha.txt", "lower-case alpha");
    WriteFile(sub + "/ECHO.TXT", "echo");
    wxArrayString files;
    files.push_back(wxString::FromUTF8((sub + "/alpha.txt").c_str()));
    files.push_back(wxString::FromUTF8((sub + "/ECHO.TXT").c_str()));
    // Cancel adds nothing. No adds ECHO.TXT and leaves ALPHA.TXT alone. Yes adds ECHO.TXT and
    // replaces ALPHA.TXT, because "alpha.txt" clashes with that name even though it is written in
    // lower case.
    struct Case {
        int answer;
        bool added;
        int alphaMark;
    } const cases[] = {{wxID_CANCEL, false, 0}, {wxID_NO, true, 0}, {wxID_YES, true, int(RowMark::Replaced)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Drops the previous case's edits, so each case starts from the unchanged rows.
        frame()->ForgetChanges();
        BoxSeen box;
        wxTEST_DIALOG(frame()->AddFiles(files), ExpectBox(c.answer, &box));
        // Exactly one box is shown for the whole call.
        EXPECT_EQ(box.shown, 1);
        EXPECT_NE(box.message.Find("ALPHA.TXT"), wxNOT_FOUND) << box.message;
        EXPECT_EQ(positionOf("ECHO.TXT") >= 0, c.added);
        EXPECT_EQ(markOf("ALPHA.TXT"), c.alphaMark);
    }
}

TEST_F(EditTest, PendingChangesAreAskedAboutBeforeAnotherArchiveOpens)
{
    std::string path = openSample();
    // The archive that each attempt below tries to open while EDIT.VSK has a change.
    std::string other = writeArchive("OTHER.VSK", {Entry("ONE.TXT", "1")});
    focus("ALPHA.TXT");
    menu(ID_EDIT_REMOVE);

    // Cancel: nothing opens, the change stays.
    BoxSeen box;
    // The file dialog is given OTHER.VSK, and then the save question is cancelled.
    CaptureOut([&] {
        wxTEST_DIALOG(menu(ID_OPEN), ExpectFile(wxString::FromUTF8(other.c_str())), ExpectBox(wxID_CANCEL, &box));
    });
    EXPECT_NE(box.message.Find("Save the changes to EDIT.VSK"), wxNOT_FOUND) << box.message;
    EXPECT_EQ(title(), "EDIT.VSK * - Zoravel 3 Browser");

    // A second archive handed to the window (as from the command line): Don't save.
    wxTEST_DIALOG(CaptureOut([&] { frame()->OpenArchive(wxString::FromUTF8(other.c_str())); }), ExpectBox(wxID_NO, nullptr));
    EXPECT_EQ(title(), "OTHER.VSK - Zoravel 3 Browser");
    // Still four entries on disk, the removal never saved.
    EXPECT_EQ(ReadBack(path).size(), 4u) << "nothing was saved";

    // Save: the change is written, then the other archive opens.
    open(path);
    // The same removal again, this time to be answered with Yes.
    focus("ALPHA.TXT");
    menu(ID_EDIT_REMOVE);
    wxTEST_DIALOG(CaptureOut([&] { frame()->OpenArchive(wxString::FromUTF8(other.c_str())); }), ExpectBox(wxID_YES, nullptr));
    EXPECT_EQ(title(), "OTHER.VSK - Zoravel 3 Browser");
    // Three entries: ALPHA.TXT's removal was written before OTHER.VSK opened.
    EXPECT_EQ(ReadBack(path).size(), 3u);
}

TEST_F(EditTest, ExitAndTheDesktopsLogoutAskAndCancelKeepsTheWindow)
{
    openSample();
    focus("ALPHA.TXT");
    menu(ID_EDIT_REMOVE);
    BoxSeen box;
    // Exit asks because a removal is pending; Cancel leaves the frame alive.
    wxTEST_DIALOG(menu(ID_EXIT), ExpectBox(wxID_CANCEL, &box));
    EXPECT_EQ(box.shown, 1);
    EXPECT_FALSE(frame()->IsBeingDeleted());

    // The session-end query goes to the application object, and a veto on it is what refuses the
    // logout.
    wxCloseEvent logout(wxEVT_QUERY_END_SESSION);
    logout.SetCanVeto(true);
    wxTEST_DIALOG(wxTheApp->ProcessEvent(logout), ExpectBox(wxID_CANCEL, &box));
    // The same BoxSeen is reused, so shown counts the boxes seen so far across the checks.
    EXPECT_EQ(box.shown, 2);
    EXPECT_TRUE(logout.GetVeto());

    // A close event of the kind the title bar's close box sends, made vetoable so a cancelled
    // answer can refuse it.
    wxCloseEvent closeBox(wxEVT_CLOSE_WINDOW, frame()->GetId());
    closeBox.SetEventObject(frame());
    closeBox.SetCanVeto(true);
    wxTEST_DIALOG(frame()->ProcessWindowEvent(closeBox), ExpectBox(wxID_CANCEL, &box));
    EXPECT_TRUE(closeBox.GetVeto());
    EXPECT_TRUE(frame()->HasPendingChanges());
}

TEST_F(EditTest, AFailedSaveSaysWhyAndKeepsTheChangesAndTheOriginal)
{
    std::string path = openSample();
    std::vector<unsigned char> before = ReadAll(path);
    focus("ALPHA.TXT");
    menu(ID_EDIT_REMOVE);
    // The archive changed on disk since it was opened: the writer will not overwrite it.
    std::string changed = writeArchive("EDIT.VSK", {Entry("SOMEONE.TXT", "else's")});
    // The other writer's bytes, which must still be on disk after the refused save.
    std::vector<unsigned char> theirs = ReadAll(changed);
    BoxSeen box;
    save(&box);
    EXPECT_EQ(box.shown, 1);
    EXPECT_NE(box.message.Find("Cannot save EDIT.VSK"), wxNOT_FOUND) << box.message;
    EXPECT_NE(box.message.Find("changes are still there"), wxNOT_FOUND) << box.message;
    // The save left the file as the other writer made it.
    EXPECT_EQ(ReadAll(path), theirs);
    EXPECT_TRUE(frame()->HasPendingChanges());
    EXPECT_EQ(title(), "EDIT.VSK * - Zoravel 3 Browser");
    (void)before;
}

TEST_F(EditTest, CancelDuringTheSaveLeavesTheArchiveAndTheChanges)
{
    std::string path = openSample();
    std::vector<unsigned char> before = ReadAll(path);
    // Noise for the zlib entry: slow enough to compress for Cancel to come first.
    std::string noise(40u << 20, '\0');
    // A fixed pseudo-random sequence started at 1, so the noise is the same on every run yet does
    // not compress to almost nothing.
    uint32_t x = 1;
    for (char& c : noise) {
        // 40 << 20 bytes is 41,943,040 bytes, one byte per step of this loop.
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    std::string file = dir.file("noise.bin");
    WriteFile(file, noise);
    ASSERT_TRUE(frame()->ReplaceFromFile(int(list()->GetItemData(positionOf("BRAVO.TXT"))), wxString::FromUTF8(file.c_str())));
    // The progress dialog is shown at once and refreshed every 10 ms, so the watcher gets called
    // early in the save.
    ProgressRun::showAfter = std::chrono::milliseconds(0);
    ProgressRun::refreshEvery = std::chrono::milliseconds(10);
    bool pressed = false;
    // Called on each refresh of the dialog; it presses Cancel on the first call only.
    ProgressRun::watcher = [&](wxGenericProgressDialog& dlg, int) {
        if (pressed)
            return;
        pressed = true;
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        cancel.SetEventObject(&dlg);
        dlg.ProcessWindowEvent(cancel);
    };
    save();
    // These are static settings, so they are put back before the asserts below can end the test
    // early.
    ProgressRun::watcher = nullptr;
    ProgressRun::showAfter = std::chrono::milliseconds(500);
    ProgressRun::refreshEvery = std::chrono::milliseconds(250);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(status(), "Saving cancelled; EDIT.VSK is unchanged.");
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_TRUE(frame()->HasPendingChanges());
    EXPECT_EQ(markOf("BRAVO.TXT"), int(RowMark::Replaced));
    // Nothing is left beside the archive but the files the test wrote.
    wxArrayString left;
    wxDir::GetAllFiles(wxString::FromUTF8(dir.path().c_str()), &left, "", wxDIR_FILES);
    // Two files, the sample archive and noise.bin; anything left by the cancelled save would make
    // it three.
    EXPECT_EQ(left.size(), 2u);
}

TEST_F(EditTest, AnArchiveChangedOnDiskBeforeTheFirstChangeIsNotChanged)
{
    std::string path = openSample();
    // The archive on disk is overwritten after it was opened but before any change is made.
    writeArchive("EDIT.VSK", {Entry("OTHER.TXT", "other")});
    focus("ALPHA.TXT");
    BoxSeen box;
    // The first change is refused with a box, and nothing is marked.
    wxTEST_DIALOG(menu(ID_EDIT_REMOVE), ExpectBox(wxOK, &box));
    EXPECT_NE(box.message.Find("has changed on disk"), wxNOT_FOUND) << box.message;
    EXPECT_FALSE(frame()->HasPendingChanges());
    EXPECT_EQ(markOf("ALPHA.TXT"), 0);
}

TEST_F(EditTest, ASaveIntoAFolderThatCannotBeWrittenSaysWhy)
{
    // Root writes into any folder; a read-only file system stops it all the same.
    std::string mnt = dir.file("ro");
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(mnt.c_str())));
    // Mounting needs privileges; where it fails, the test is skipped instead of failing.
    if (system(("mount -t tmpfs -o size=1m tmpfs '" + mnt + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        std::string at;
        // In a destructor, so the lazy unmount happens even when an ASSERT ends the test early.
        ~Unmount() { (void)!system(("umount -l '" + at + "'").c_str()); }
    } unmount{mnt};
    std::string path = mnt + "/RO.VSK";
    VskWriter w;
    w.addDirectory(Directory({Entry("ONE.TXT", "one"), Entry("TWO.TXT", "two")}));
    ASSERT_TRUE(w.writeFile(path));
    // Remounted read-only after the archive is written, so the file is there but cannot be
    // replaced.
    ASSERT_EQ(system(("mount -o remount,ro '" + mnt + "'").c_str()), 0);
    open(path);
    focus("ONE.TXT");
    menu(ID_EDIT_REMOVE);
    BoxSeen box;
    save(&box);
    EXPECT_NE(box.message.Find("Read-only file system"), wxNOT_FOUND) << box.message;
    // The same writer builds the same bytes, so this checks that the failed save left the archive
    // untouched.
    EXPECT_EQ(ReadAll(path), w.build());
    EXPECT_TRUE(frame()->HasPendingChanges());
}

TEST_F(EditTest, SaveKeepsTheSortTheFilterTheSelectionAndTheFocus)
{
    std::vector<VskEntryPlan> entries;
    // Sixty entries F00 to F59, each i + 1 bytes long, so every size differs: F59 is the largest
    // at 60 bytes and F00 the smallest at 1.
    for (int i = 0; i < 60; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.TXT", i);
        entries.push_back(Entry(name, std::string(size_t(i + 1), 'x')));
    }
    std::string path = writeArchive("MANY.VSK", entries);
    open(path);
    clickColumn(1);
    // The second click on the same column turns the order round.
    clickColumn(1);  // largest first
    ASSERT_FALSE(list()->SortAscending());
    frame()->ShowFilter(true);
    frame()->filterField->SetValue("F");
    frame()->ApplyFilter();
    // Something to save: the last row shown goes.
    long last = list()->GetItemCount() - 1;
    // With the largest first, F00.TXT (1 byte) is the last row, which shows the filter kept all
    // sixty rows.
    ASSERT_EQ(std::string(list()->GetCellContentsString(last, 0).utf8_str()), "F00.TXT");
    select({last});
    menu(ID_EDIT_REMOVE);
    select({3, 4});
    // Focus is set apart from the selection so that both can be checked to survive the save.
    list()->SetItemState(4, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    std::vector<std::string> selected = selectedNames();
    save();
    // One row fewer than the sixty, the removed F00.TXT.
    EXPECT_EQ(list()->GetItemCount(), 59);
    EXPECT_EQ(positionOf("F00.TXT"), -1);
    EXPECT_EQ(list()->SortColumn(), 1);
    EXPECT_FALSE(list()->SortAscending());
    EXPECT_EQ(column(0).front(), "F59.TXT");
    EXPECT_EQ(frame()->filterField->GetValue(), "F");
    EXPECT_EQ(selectedNames(), selected);
    long focused = list()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    // The focus stays on the same position, row 4.
    EXPECT_EQ(focused, 4);
    frame()->ShowFilter(false);
}

// Files dropped from another program: added to the open archive.
TEST_F(EditTest, FilesDroppedOnTheListAreAdded)
{
    // The sample is opened first so the dropped files have an archive to join.
    openSample();
    std::string a = dir.file("DROP1.TXT"), b = dir.file("DROP2.TXT");
    WriteFile(a, "one");
    WriteFile(b, "two");
    std::string record = dir.file("record.txt");
    // Passed to the drag source program, and used below as the start of the drag, 60 pixels in
    // from this point.
    int sx = 700, sy = 60;
    // The child becomes the drag source program, which offers the two files for dragging.
    pid_t pid = fork();
    if (pid == 0) {
        std::string xs = std::to_string(sx), ys = std::to_string(sy);
        execl(DRAG_SOURCE_BINARY, DRAG_SOURCE_BINARY, record.c_str(), xs.c_str(), ys.c_str(), a.c_str(), b.c_str(),
              (char*)nullptr);
        // _exit skips the atexit handlers and stream flushing copied from the parent if exec
        // fails; 127 is the shell's code for a program not found.
        _exit(127);
    }
    // Waits up to about five seconds (500 × 10 ms) for the helper's ready file, running events the
    // whole time.
    for (int i = 0; i < 500 && !FileExists(record + ".ready"); ++i) {
        runPending();
        wxMilliSleep(10);
    }
    ASSERT_TRUE(FileExists(record + ".ready"));
    // A further 200 ms of events before the drag starts.
    for (int i = 0; i < 20; ++i) {
        runPending();
        wxMilliSleep(10);
    }
    frame()->Raise();
    runPending();
    // The drop point is the list's horizontal middle, 20 pixels above the bottom of its client
    // area.
    wxPoint to = list()->ClientToScreen(wxPoint(list()->GetClientSize().x / 2, list()->GetClientSize().y - 20));
    // Up to three tries, stopping as soon as DROP2.TXT shows up.
    for (int attempt = 0; attempt < 3 && positionOf("DROP2.TXT") < 0; ++attempt) {
        std::atomic<bool> done(false);
        // The pointer moves on another thread while this one keeps running events, because the
        // drop is handled by this thread's event loop.
        std::thread hand([&] {
            DragPointer(sx + 60, sy + 60, to.x, to.y);
            done = true;
        });
        while (!done) {
            runPending();
            wxMilliSleep(10);
        }
        hand.join();
        // Each try waits up to two seconds (200 × 10 ms) for the drop to show up.
        for (int i = 0; i < 200 && positionOf("DROP2.TXT") < 0; ++i) {
            runPending();
            wxMilliSleep(10);
        }
    }
    // The helper is stopped and reaped whatever the outcome, so no process outlives the test.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(markOf("DROP1.TXT"), int(RowMark::Added));
    EXPECT_EQ(markOf("DROP2.TXT"), int(RowMark::Added));
    EXPECT_EQ(title(), "EDIT.VSK * - Zoravel 3 Browser");
}

TEST_F(EditTest, ADropOfArchivesAndOtherFilesAsksWhichWasMeant)
{
    openSample();
    std::string other = writeArchive("OTHER.VSK", {Entry("ONE.TXT", "1")});
    std::string file = dir.file("NOTE.TXT");
    WriteFile(file, "note");
    wxArrayString dropped;
    dropped.push_back(wxString::FromUTF8(other.c_str()));
    dropped.push_back(wxString::FromUTF8(file.c_str()));
    BoxSeen box;
    // An archive and a plain file together make the window ask which was meant; Cancel leaves the
    // open archive as it was.
    wxTEST_DIALOG(frame()->FilesDropped(dropped), ExpectBox(wxID_CANCEL, &box));
    EXPECT_NE(box.message.Find("Open OTHER.VSK"), wxNOT_FOUND) << box.message;
    EXPECT_EQ(title(), "EDIT.VSK - Zoravel 3 Browser");

    // Dropped archives alone open as they always did.
    wxArrayString archive;
    archive.push_back(wxString::FromUTF8(other.c_str()));
    // With only an archive dropped, no question is asked and it opens.
    CaptureOut([&] { frame()->FilesDropped(archive); });
    EXPECT_EQ(title(), "OTHER.VSK - Zoravel 3 Browser");
}

} // namespace
