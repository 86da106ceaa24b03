// SPDX-License-Identifier: GPL-2.0-or-later
// The rows' own menu, Copy names, Select all of this type, Extract to... and dragging rows
// out of the window onto another program.
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "app/dragout/dragout.h"
#include "app/extractto/extracttodialog.h"
#include "gui_fixture.h"
#include "pointer.h"

namespace {

// The Extract to... dialog answered with a folder and a choice, or cancelled.
class ExpectExtractTo : public wxExpectModalBase<ExtractToDialog, ExpectExtractTo> {
public:
    ExpectExtractTo(const std::string& folder, ExistingFiles existing, int id = wxID_OK, wxString* shown = nullptr)
        : folder(folder), existing(existing), id(id), shown(shown) {}

protected:
    int OnInvoked(ExtractToDialog* dlg) const override
    {
        if (shown)
            *shown = dlg->Folder();
        dlg->SetFolder(wxString::FromUTF8(folder.c_str()));
        dlg->SetExisting(existing);
        return id;
    }

private:
    std::string folder;
    ExistingFiles existing;
    int id;
    wxString* shown;
};

// The summary, answered with one of its buttons, recording its text.
class ExpectSummary : public wxExpectModalBase<ExtractSummaryDialog, ExpectSummary> {
public:
    ExpectSummary(int button, wxString* text) : button(button), text(text) {}

protected:
    int OnInvoked(ExtractSummaryDialog* dlg) const override
    {
        *text = dlg->Text();
        return button;
    }

private:
    int button;
    wxString* text;
};

std::vector<wxString> g_foldersOpened;
bool RecordFolder(const wxString& folder)
{
    g_foldersOpened.push_back(folder);
    return true;
}

std::string Read(const std::string& path)
{
    return ReadText(path);
}

class RowCommandsTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        g_foldersOpened.clear();
        frame()->openFolder = RecordFolder;
    }
    void TearDown() override
    {
        VEZarazozFrame::chooseFromRowsMenu = nullptr;
        frame()->openFolder = nullptr;
        WindowTest::TearDown();
    }

    void openFour()
    {
        open(writeArchive("ROWS.VSK", {Entry("B.TXT", "bee"), Entry("A.DOC", "a document"),
                                       Entry("C.TXT", "sea", STORED_CODE_ZLIB), Entry("D.WAV", "wave")}));
    }

    // Chooses `id` from the rows' menu shown at `where`, recording the menu's items.
    std::vector<std::string> chooseFromMenu(int id, const wxPoint& where = wxPoint(5, 5), wxPoint* shownAt = nullptr)
    {
        std::vector<std::string> items;
        VEZarazozFrame::chooseFromRowsMenu = [&](wxMenu& m, wxWindow*, const wxPoint& at) {
            if (shownAt)
                *shownAt = at;
            for (wxMenuItem* item : m.GetMenuItems())
                if (!item->IsSeparator())
                    items.push_back(std::string(item->GetItemLabelText().utf8_str()) +
                                    (item->IsEnabled() ? "" : " (off)"));
            return id;
        };
        frame()->ShowRowsMenu(list(), where);
        return items;
    }

    // Extract to... through its dialog and summary; the summary's text.
    wxString extractTo(const std::string& folder, ExistingFiles existing, int button = wxID_CLOSE)
    {
        wxString text;
        CaptureOut([&] {
            wxTEST_DIALOG(menu(ID_EXTRACT_TO), ExpectExtractTo(folder, existing), ExpectSummary(button, &text));
        });
        return text;
    }
};

TEST_F(RowCommandsTest, FileMenuHasExtractToAfterTheOptionsAndBeforeExit)
{
    wxMenu* file = frame()->fileMenu;
    size_t decompress = 0, extractTo = 0, exitAt = 0;
    ASSERT_NE(file->FindChildItem(ID_DECOMPRESS, &decompress), nullptr);
    wxMenuItem* item = file->FindChildItem(ID_EXTRACT_TO, &extractTo);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(file->FindChildItem(ID_EXIT, &exitAt), nullptr);
    EXPECT_LT(decompress, extractTo);
    EXPECT_LT(extractTo, exitAt);
    EXPECT_TRUE(file->FindItemByPosition(extractTo - 1)->IsSeparator());
    EXPECT_EQ(item->GetItemLabel(), "Extract &to...\tCtrl+E");
    // The fixed items keep their places.
    size_t pos = 0;
    for (int id : {ID_OPEN, ID_EXTRACT, ID_SET_EXTRACT_PATH, ID_PREVIEW}) {
        size_t at = 0;
        file->FindChildItem(id, &at);
        EXPECT_EQ(at, pos++);
    }
}

TEST_F(RowCommandsTest, RowsMenuOffersItsCommandsAndRunsTheChosenOne)
{
    openFour();
    // Nothing selected or focused: only Extract to... (which takes every row) and Add
    // files... can run.
    list()->SetItemState(-1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    EXPECT_EQ(chooseFromMenu(wxID_NONE),
              (std::vector<std::string>{"Quick view (off)", "Extract selected files (off)", "Extract to...",
                                        "Preview file (off)", "Copy names (off)", "Select all of this type (off)",
                                        "Replace with file... (off)", "Add files...", "Rename (off)", "Remove (off)",
                                        "Undo (off)", "Redo (off)", "Edit in external program (off)"}));

    // Copy names: the selected rows in display order, one a line.
    select({2, 0});
    chooseFromMenu(ID_COPY_NAMES);
    {
        wxClipboardLocker locked;
        ASSERT_FALSE(!locked);
        wxTextDataObject text;
        ASSERT_TRUE(wxTheClipboard->GetData(text));
        EXPECT_EQ(text.GetText(), "B.TXT\nC.TXT\n");
    }

    // Select all of this type: the focused row's type, added to what is selected.
    select({3});
    list()->SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    chooseFromMenu(ID_SELECT_OF_TYPE);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"B.TXT", "C.TXT", "D.WAV"}));

    // Extract selected files from the menu is the File menu's command.
    select({1});
    CaptureOut([&] { chooseFromMenu(ID_EXTRACT); });
    EXPECT_EQ(Read(dir.file("A.DOC")), "a document");
    EXPECT_FALSE(FileExists(dir.file("B.TXT")));
}

// The Menu key and Shift+F10 open the menu beside the focused row, as a right-click does
// at the pointer.
TEST_F(RowCommandsTest, MenuKeyAndShiftF10OpenTheMenuAtTheFocusedRow)
{
    openFour();
    select({2});
    list()->SetItemState(2, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    wxRect row;
    ASSERT_TRUE(list()->GetItemRect(2, row));
    frame()->Raise();
    list()->SetFocus();
    runPending();
    int shown = 0;
    wxPoint at;
    VEZarazozFrame::chooseFromRowsMenu = [&](wxMenu&, wxWindow*, const wxPoint& where) {
        ++shown;
        at = where;
        return wxID_NONE;
    };
    for (const std::vector<std::string>& keys :
         {std::vector<std::string>{"Menu"}, std::vector<std::string>{"Shift_L", "F10"}}) {
        SCOPED_TRACE(keys.back());
        shown = 0;
        ASSERT_TRUE(PressKeys(keys));
        for (int i = 0; i < 100 && !shown; ++i) {
            runPending();
            wxMilliSleep(10);
        }
        EXPECT_EQ(shown, 1);
        EXPECT_GE(at.y, row.y);
        EXPECT_LE(at.y, row.y + row.height);
    }

    // A right-click comes with the pointer's place.
    shown = 0;
    wxContextMenuEvent click(wxEVT_CONTEXT_MENU, list()->GetId(), list()->ClientToScreen(wxPoint(30, 40)));
    click.SetEventObject(list());
    list()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(at, wxPoint(30, 40));
}

// Extract to... with each choice for files already there; the summary counts them and
// Open folder hands the folder to the desktop. The output folder is not changed.
TEST_F(RowCommandsTest, ExtractToOverwritesSkipsOrKeepsBoth)
{
    openFour();
    struct Case {
        ExistingFiles existing;
        const char* summary;
        std::string bTxt, bTxt2;  // afterwards; "" for no file
    } cases[] = {
        {ExistingFiles::Overwrite, "4 written, 0 skipped, 0 failed.", "bee", ""},
        {ExistingFiles::Skip, "3 written, 1 skipped, 0 failed.", "old", ""},
        {ExistingFiles::KeepBoth, "4 written, 0 skipped, 0 failed.", "old", "bee"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        std::string out = dir.file("out" + std::to_string(n++));
        mkdir(out.c_str(), 0755);
        std::ofstream(out + "/B.TXT") << "old";
        // No row selected: every row goes.
        list()->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
        wxString text = extractTo(out, c.existing, ExtractSummaryDialog::ID_OPEN_FOLDER);
        EXPECT_EQ(std::string(text.utf8_str()), "Into " + out + ":\n\n" + c.summary);
        EXPECT_EQ(Read(out + "/B.TXT"), c.bTxt);
        EXPECT_EQ(FileExists(out + "/B (2).TXT") ? Read(out + "/B (2).TXT") : "", c.bTxt2);
        EXPECT_EQ(Read(out + "/C.TXT"), "sea");
        ASSERT_EQ(g_foldersOpened.size(), 1u);
        EXPECT_EQ(g_foldersOpened[0], wxString::FromUTF8(out.c_str()));
        g_foldersOpened.clear();
    }
    EXPECT_EQ(manager()->extractToPath, "");

    // The selected rows only; Close opens nothing; the dialog starts where the last
    // run went, with its choice.
    std::string only = dir.file("only");
    mkdir(only.c_str(), 0755);
    select({3});
    wxString shown, text;
    CaptureOut([&] {
        wxTEST_DIALOG(menu(ID_EXTRACT_TO), ExpectExtractTo(only, ExistingFiles::Skip, wxID_OK, &shown),
                      ExpectSummary(wxID_CLOSE, &text));
    });
    EXPECT_EQ(shown, wxString::FromUTF8(dir.file("out2").c_str()));
    EXPECT_EQ(text, "Into " + wxString::FromUTF8(only.c_str()) + ":\n\n1 written, 0 skipped, 0 failed.");
    EXPECT_EQ(FilesIn(only), std::set<std::string>{"D.WAV"});
    EXPECT_TRUE(g_foldersOpened.empty());

    // Cancelled: nothing happens.
    std::string none = dir.file("none");
    mkdir(none.c_str(), 0755);
    wxTEST_DIALOG(menu(ID_EXTRACT_TO), ExpectExtractTo(none, ExistingFiles::Overwrite, wxID_CANCEL));
    EXPECT_TRUE(FilesIn(none).empty());
}

// A folder that cannot be written: every row fails and the summary says why; a folder
// typed that is not there yet is made.
TEST_F(RowCommandsTest, ExtractToAFolderThatCannotBeWrittenTellsTheFailures)
{
    openFour();
    std::string locked = dir.file("locked");
    mkdir(locked.c_str(), 0555);
    // Permissions do not stop the superuser; /proc stops everyone.
    std::string target = geteuid() == 0 ? "/proc" : locked;
    wxString text = extractTo(target, ExistingFiles::Overwrite);
    EXPECT_NE(text.Find("0 written, 0 skipped, 4 failed."), wxNOT_FOUND) << text;
    EXPECT_NE(text.Find("First failure: B.TXT: "), wxNOT_FOUND) << text;
    EXPECT_EQ(status(), "");

    std::string fresh = dir.file("new/deeper");
    text = extractTo(fresh, ExistingFiles::Skip);
    EXPECT_NE(text.Find("4 written"), wxNOT_FOUND) << text.utf8_str();
    EXPECT_EQ(Read(fresh + "/D.WAV"), "wave");
}

// Extract to... into a path that is a file, or that cannot be made: one box in the
// program's own words, and nothing from wx's log.
TEST_F(RowCommandsTest, ExtractToAPathThatCannotBeAFolderShowsOneBox)
{
    openFour();
    std::string file = dir.file("a-file");
    std::ofstream(file) << "x";
    struct Case {
        std::string target;
        const char* why;
    };
    const Case cases[] = {
        {file, "a file of that name is there"},
        {file + "/below", "File exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Counts what reaches wx's log, which would show its own box.
        struct Counting : wxLog {
            int errors = 0;
            void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override
            {
                if (level <= wxLOG_Warning)
                    ++errors;
            }
        } counting;
        wxLog* before = wxLog::SetActiveTarget(&counting);
        BoxSeen box;
        wxTEST_DIALOG(menu(ID_EXTRACT_TO), ExpectExtractTo(c.target, ExistingFiles::Overwrite),
                      ExpectBox(wxOK, &box));
        runPending();
        wxLog::FlushActive();
        wxLog::SetActiveTarget(before);
        EXPECT_EQ(counting.errors, 0);
        EXPECT_EQ(box.caption, "RA3 Vesk Browser Error!");
        EXPECT_TRUE(box.message.StartsWith("The folder " + wxString::FromUTF8(c.target.c_str()) + " cannot be made: "))
            << box.message;
        EXPECT_NE(box.message.Find(c.why), wxNOT_FOUND) << box.message;
        EXPECT_EQ(Read(file), "x");
    }
}

// The dragged rows as another program gets them: file URIs of the decoded files, written
// into the program's scratch folder; a drop target that refuses gets nothing and nothing
// is left behind.
class DragOutTest : public RowCommandsTest {
protected:
    // Starts the drop target at (x, y); its pid, once its window shows.
    pid_t startTarget(const std::string& record, int x, int y, bool refuse)
    {
        pid_t pid = fork();
        if (pid == 0) {
            std::string xs = std::to_string(x), ys = std::to_string(y);
            execl(DROP_TARGET_BINARY, DROP_TARGET_BINARY, record.c_str(), xs.c_str(), ys.c_str(),
                  refuse ? "--refuse" : nullptr, (char*)nullptr);
            _exit(127);
        }
        for (int i = 0; i < 500 && !FileExists(record + ".ready"); ++i) {
            runPending();
            wxMilliSleep(10);
        }
        EXPECT_TRUE(FileExists(record + ".ready"));
        // Let the window manager-less server settle the target's place.
        for (int i = 0; i < 20; ++i) {
            runPending();
            wxMilliSleep(10);
        }
        return pid;
    }

    // Drags list row `row` to (x, y) with the pointer and waits for the target's record.
    // Other tests share the display and may move the pointer meanwhile; a drag that
    // reached nobody is made again.
    std::string dragTo(long row, int x, int y, const std::string& record)
    {
        std::string seen;
        for (int attempt = 0; attempt < 3 && seen.empty(); ++attempt) {
            frame()->Raise();
            runPending();
            wxRect rect;
            EXPECT_TRUE(list()->GetItemRect(row, rect));
            wxPoint from = list()->ClientToScreen(wxPoint(rect.x + 20, rect.y + rect.height / 2));
            std::atomic<bool> done(false);
            std::thread hand([&, from] {
                DragPointer(from.x, from.y, x, y);
                done = true;
            });
            while (!done) {
                runPending();
                wxMilliSleep(10);
            }
            hand.join();
            for (int i = 0; i < 300 && seen.empty(); ++i) {
                runPending();
                wxMilliSleep(10);
                seen = ReadText(record);
            }
        }
        runPending();
        return seen;
    }

    void finishTarget(pid_t pid)
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

TEST_F(DragOutTest, DroppedFilesAreTheDecodedEntries)
{
    std::vector<unsigned char> picture = MakeGameBitmap(3, 2, [](unsigned r, unsigned c) { return uint16_t(r * 900 + c); });
    VskWriter w;
    w.addDirectory(Directory({Entry("NOTE.TXT", "plain words"), Entry("PACKED.TXT", std::string(3000, 'z'), STORED_CODE_ZLIB),
                              {"PIC.BMP", picture, STORED_CODE_LZO}, Entry("NOTE.TXT", "same name"),
                              Entry("SPACE NAME.TXT", "spaced")}));
    open(writeArchive("DRAG.VSK", w));
    // The converted picture, as Extract selected files writes it.
    select({2});
    CaptureOut([&] { menu(ID_EXTRACT); });
    std::vector<unsigned char> bmp = ReadAll(dir.file("PIC.BMP"));
    ASSERT_GT(bmp.size(), 54u);

    std::string record = dir.file("record.txt");
    pid_t target = startTarget(record, 900, 300, false);
    select({0, 1, 2, 3, 4});
    std::string seen;
    CaptureOut([&] { seen = dragTo(1, 1000, 400, record); });
    finishTarget(target);

    std::vector<std::string> uris;
    for (size_t p = 0, e; (e = seen.find('\n', p)) != std::string::npos; p = e + 1)
        uris.push_back(seen.substr(p, e - p));
    ASSERT_EQ(uris.size(), 5u) << seen;
    std::vector<std::string> paths;
    for (const std::string& u : uris) {
        ASSERT_EQ(u.rfind("file:///", 0), 0u) << u;
        paths.push_back(std::string(wxFileName::URLToFileName(wxString::FromUTF8(u.c_str())).GetFullPath().utf8_str()));
    }
    ASSERT_FALSE(DragScratch::Root().empty());
    for (const std::string& p : paths)
        EXPECT_EQ(p.rfind(DragScratch::Root() + "/", 0), 0u) << p;
    EXPECT_EQ(Read(paths[0]), "plain words");
    EXPECT_EQ(Read(paths[1]), std::string(3000, 'z'));
    EXPECT_EQ(ReadAll(paths[2]), bmp);
    EXPECT_EQ(paths[3].substr(paths[3].rfind('/') + 1), "NOTE (2).TXT");
    EXPECT_EQ(Read(paths[3]), "same name");
    EXPECT_NE(uris[4].find("SPACE%20NAME.TXT"), std::string::npos);
    EXPECT_EQ(Read(paths[4]), "spaced");
    EXPECT_EQ(status(), "Dragged out 5 files");

    // The scratch folder goes with the program.
    std::string root = DragScratch::Root();
    DragScratch::RemoveAll();
    EXPECT_FALSE(FileExists(root));
}

TEST_F(DragOutTest, RefusedDropWritesNothing)
{
    openFour();
    DragScratch::RemoveAll();
    std::string record = dir.file("record.txt");
    pid_t target = startTarget(record, 900, 300, true);
    select({0, 1});
    std::string seen;
    CaptureOut([&] { seen = dragTo(0, 1000, 400, record); });
    finishTarget(target);
    EXPECT_EQ(seen, "refused\n");
    // Nothing was asked for, so nothing was written.
    if (!DragScratch::Root().empty()) {
        for (const std::string& sub : FilesIn(DragScratch::Root()))
            EXPECT_TRUE(FilesIn(DragScratch::Root() + "/" + sub).empty()) << sub;
    }
    EXPECT_EQ(status(), "");
    // The window goes on as before.
    select({3});
    CaptureOut([&] { menu(ID_EXTRACT); });
    EXPECT_EQ(Read(dir.file("D.WAV")), "wave");
}

TEST(DragOutFiles, WritesOnceWhenFirstAskedAndListsFileUris)
{
    int writes = 0;
    DragOutFiles files([&] {
        ++writes;
        return std::vector<std::string>{"/tmp/a b.txt", "/tmp/ü.bmp"};
    });
    EXPECT_FALSE(files.Written());
    EXPECT_EQ(writes, 0);
    size_t size = files.GetDataSize();
    std::string data(size, '\0');
    ASSERT_TRUE(files.GetDataHere(&data[0]));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(data, "file:///tmp/a%20b.txt\r\nfile:///tmp/%c3%bc.bmp\r\n");
}

} // namespace
