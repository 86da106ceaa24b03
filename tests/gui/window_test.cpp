// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up, menus, the Open and About commands, dropping a file, the command line and Ctrl+Q.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <regex>

#include <sys/wait.h>

#include <wx/accel.h>
#include <wx/dnd.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

#include <gtk/gtk.h>

#include "window_close.h"

#include "app/programstart.h"
#include "app/quickview/quickviewframe.h"

#include "gui_fixture.h"
#include "program_run.h"

namespace {

// The frame's static event table, read from a class that may see it.
struct FrameTable : VEZarazozFrame {
    static const wxEventTable* table() { return &sm_eventTable; }
};

std::vector<VskEntryPlan> ThreeEntries()
{
    return {Entry("MUSIC.WAV", "RIFF....WAVE"), Entry("readme.txt", "hello"), Entry("PIC.BMP", std::string(64, 'p'))};
}

// The names that the Open dialog's chosen filter lets through, asked of GTK's own chooser,
// which is what decides what the user sees. The dialog is then cancelled.
class ExpectFilterShows : public wxExpectModalBase<wxFileDialog, ExpectFilterShows> {
public:
    ExpectFilterShows(std::vector<std::string> names, std::vector<std::string>* shown)
        : names(std::move(names)), shown(shown)
    {
    }

protected:
    int OnInvoked(wxFileDialog* dlg) const override
    {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dlg->GetHandle());
        GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
        for (const std::string& name : names) {
            std::string path = "/somewhere/" + name;
            GtkFileFilterInfo info = {};
            info.contains = GtkFileFilterFlags(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
            info.filename = path.c_str();
            info.display_name = name.c_str();
            if (filter && gtk_file_filter_filter(filter, &info))
                shown->push_back(name);
        }
        return wxID_CANCEL;
    }

private:
    std::vector<std::string> names;
    std::vector<std::string>* shown;
};

} // namespace

TEST_F(WindowTest, StartsWithItsMenusColumnsAndEmptyStatus)
{
    // The title as built; an open archive's name goes before it (see the title's own test).
    EXPECT_EQ(frame()->plainTitle, "Zoravel 3 Browser");
    EXPECT_EQ(frame()->GetSize(), wxSize(600, 400));
    EXPECT_TRUE(frame()->IsShown());
    EXPECT_EQ(wxTheApp->GetTopWindow(), frame());
    EXPECT_EQ(wxGetApp().frame, frame());
    EXPECT_EQ(frame()->app, &wxGetApp());
    EXPECT_TRUE(frame()->openedPath.empty());
    // The desktop's artwork at every size it is installed in, for the window manager to
    // choose from.
    const wxIconBundle& icons = frame()->GetIcons();
    ASSERT_EQ(icons.GetIconCount(), 6u);
    for (int size : {16, 32, 48, 64, 128, 256}) {
        wxIcon icon = icons.GetIconOfExactSize(size);
        EXPECT_TRUE(icon.IsOk()) << size;
    }

    struct Item {
        int id;  // -1: separator
        const char* label;
        const char* help;
        bool check;
    };
    const std::vector<std::vector<Item>> menus = {
        {{2, "&Open vesk...", "", false},
         {3, "E&xtract selected files", "", false},
         {4, "&Set extract to path...", "", false},
         {5, "&Preview file", "Preview the selected file", false},
         {-1, "", "", false},
         {6, "&Convert bitmaps", "Convert bitmaps from RA3 format on extract?", true},
         {7, "&Decompress files", "Decompress compressed files on extract?", true},
         {-1, "", "", false},
         {0, "&Exit", "", false}},
        {{8, "Extract all &bitmaps", "Extracts all bitmap files", false},
         {9, "Extract all &wavs", "Extracts all wav audio files", false},
         {10, "Extract all &docs", "Extracts all Word document files", false},
         {11, "Extract all &html files", "Extracts all HTML document files", false}},
        {{1, "&About", "", false}, {300, "Show &log", "Open the log of this run in the web browser", false}},
    };
    const char* titles[] = {"&File", "&Tools", "&Help"};
    wxMenuBar* bar = frame()->GetMenuBar();
    ASSERT_EQ(bar, frame()->menuBar);
    // Menus that came later sit between Tools and Help.
    ASSERT_GE(bar->GetMenuCount(), 3u);
    const size_t at[] = {0, 1, bar->GetMenuCount() - 1};
    EXPECT_EQ(bar->GetMenu(0), frame()->fileMenu);
    EXPECT_EQ(bar->GetMenu(1), frame()->toolsMenu);
    EXPECT_EQ(bar->GetMenu(at[2]), frame()->helpMenu);
    for (size_t m = 0; m < 3; ++m) {
        SCOPED_TRACE(titles[m]);
        EXPECT_EQ(bar->GetMenuLabel(at[m]), titles[m]);
        // Items added later come after the fixed ones, in File after its options and
        // before Exit; the recent archives come with a separator of their own just
        // before Exit. Later items and the separators that set them apart are passed
        // over, so the fixed ones read as they always have.
        std::vector<wxMenuItem*> items;
        std::vector<size_t> laterAt;
        bool recent = false;
        for (wxMenuItem* item : bar->GetMenu(at[m])->GetMenuItems()) {
            // The picture options sit beside the extraction options they refine.
            if (item->GetId() == ID_SAVE_PNG || item->GetId() == ID_FULL_RANGE)
                continue;
            bool isRecent = item->GetId() >= ID_RECENT_FIRST && item->GetId() <= ID_RECENT_LAST;
            if (isRecent || (recent && item->IsSeparator())) {
                recent = isRecent;
                continue;
            }
            bool fixed = std::any_of(menus[m].begin(), menus[m].end(), [&](const Item& i) { return i.id == item->GetId(); });
            if (!item->IsSeparator() && !fixed) {
                laterAt.push_back(items.size());
                continue;
            }
            if (item->IsSeparator() && !items.empty() && items.back()->IsSeparator())
                continue;
            items.push_back(item);
        }
        ASSERT_GE(items.size(), menus[m].size());
        for (size_t k = menus[m].size(); k < items.size(); ++k)
            EXPECT_GE(items[k]->GetId(), 200) << items[k]->GetItemLabel();
        // Every later item follows the last fixed item but Exit and its separator.
        size_t fixedBeforeExit = m == 0 ? menus[m].size() - 2 : menus[m].size();
        for (size_t pos : laterAt)
            EXPECT_GE(pos, fixedBeforeExit);
        for (size_t i = 0; i < menus[m].size(); ++i) {
            wxMenuItem* item = items[i];
            const Item& want = menus[m][i];
            SCOPED_TRACE(want.label);
            if (want.id < 0) {
                EXPECT_TRUE(item->IsSeparator());
                continue;
            }
            EXPECT_EQ(item->GetId(), want.id);
            EXPECT_EQ(item->GetItemLabel(), want.label);
            EXPECT_EQ(item->GetHelp(), want.help);
            EXPECT_EQ(item->IsCheckable(), want.check);
            if (want.check) {
                EXPECT_TRUE(item->IsChecked());
            }
            EXPECT_TRUE(item->IsEnabled());
        }
    }

    // Twelve menu entries in their fixed order, nothing else.
    const int order[] = {0, 1, 2, 3, 5, 6, 7, 4, 8, 9, 10, 11};
    const wxEventTableEntry* entries = FrameTable::table()->entries;
    int n = 0;
    while (entries[n].m_fn)
        ++n;
    ASSERT_EQ(n, 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(entries[i].m_id, order[i]);
        EXPECT_EQ(entries[i].m_lastId, -1);
        EXPECT_EQ(entries[i].m_eventType, wxEVT_MENU);
    }

    // Shortcuts come from the accelerator table.
    wxAcceleratorTable* keys = frame()->GetAcceleratorTable();
    ASSERT_TRUE(keys && keys->IsOk());
    wxKeyEvent ctrlO(wxEVT_KEY_DOWN), ctrlA(wxEVT_KEY_DOWN);
    ctrlO.m_keyCode = 'O';
    ctrlO.m_controlDown = true;
    ctrlA.m_keyCode = 'A';
    ctrlA.m_controlDown = true;
    EXPECT_EQ(keys->GetCommand(ctrlO), ID_OPEN);
    EXPECT_EQ(keys->GetCommand(ctrlA), ID_SELECT_ALL);

    FileListCtrl* l = list();
    EXPECT_EQ(l->GetParent(), frame());
    EXPECT_EQ(l->GetName(), "listCtrl");
    EXPECT_TRUE(l->HasFlag(wxLC_REPORT));
    EXPECT_FALSE(l->HasFlag(wxLC_SINGLE_SEL));
    const char* headings[] = {"File name", "Size", "Type", "Vesk", "Compression"};
    ASSERT_EQ(l->GetColumnCount(), 5);
    for (int c = 0; c < 5; ++c) {
        wxListItem col;
        col.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
        ASSERT_TRUE(l->GetColumn(c, col));
        EXPECT_EQ(col.GetText(), headings[c]);
        EXPECT_EQ(col.GetAlign(), wxLIST_FORMAT_LEFT);
    }
    EXPECT_EQ(l->GetItemCount(), 0);
    EXPECT_EQ(frame()->statusBar, frame()->GetStatusBar());
    // The extraction's field, then the counts, empty before an archive.
    EXPECT_EQ(frame()->statusBar->GetFieldsCount(), 2);
    EXPECT_EQ(status(), "");
    EXPECT_EQ(frame()->statusBar->GetStatusText(1), "");
    EXPECT_EQ(manager()->options, 3u);
    EXPECT_EQ(manager()->frame, static_cast<VeskFrontEnd*>(frame()));
    EXPECT_TRUE(FileExists(wxGetApp().userFiles.log));
}

TEST_F(WindowTest, AboutShowsVersionAndBuildDate)
{
    BoxSeen box;
    wxTEST_DIALOG(menu(ID_ABOUT), ExpectBox(wxOK, &box));
    EXPECT_EQ(box.caption, "About RA3 Vesk Browser");
    EXPECT_TRUE(box.style & wxICON_INFORMATION);
    wxArrayString lines = wxSplit(box.message, '\n', '\0');
    ASSERT_EQ(lines.size(), 11u) << box.message;
    EXPECT_EQ(lines[0], "Zoravel 3 Vesk Browser");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "Version 0.2.0");
    // The build date reads "Sep 8 2004", never with the compiler's padded "Sep  8 2004".
    EXPECT_TRUE(std::regex_match(std::string(lines[7].utf8_str()),
                                 std::regex("Built (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [1-9][0-9]? [0-9]{4}")))
        << lines[7];
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], "For more information on these files, check out");
    EXPECT_NE(lines[10].Find("docs/vsk-format.md"), wxNOT_FOUND);
    for (size_t i : {2, 3, 4, 10})
        EXPECT_EQ(lines[i].Find("http"), wxNOT_FOUND) << lines[i];
}

TEST_F(WindowTest, OpenCommandFillsListOrShowsItsErrorBox)
{
    std::string good = writeArchive("core.vsk", ThreeEntries());
    std::string other = writeArchive("Other.Vsk", {Entry("ONLY.DOC", "doc")});
    std::string foreign = dir.file("photo.vsk");
    ASSERT_TRUE(WriteBytes(foreign, Bytes("PK\x03\x04 this is a zip file, not an archive")));
    VskWriter w;
    w.addDirectory(Directory(ThreeEntries()));
    std::vector<unsigned char> bytes = w.build();
    StoreU32(bytes.data() + SECTION_TABLE_OFFSET_POS, uint32_t(bytes.size()) + 1000);
    std::string damaged = dir.file("damaged.vsk");
    ASSERT_TRUE(WriteBytes(damaged, bytes));
    // The chooser offers only what exists: a link to nowhere stands for a file that
    // vanished or cannot be read.
    std::string missing = dir.file("missing.vsk");
    ASSERT_EQ(symlink(dir.file("gone.vsk").c_str(), missing.c_str()), 0);

    struct Case {
        std::string path;
        const char* message;  // null: opens
        const char* reason;
        long rows;
    } cases[] = {
        {good, nullptr, nullptr, 3},
        {foreign, "Not a valid RA3 Vesk file!", "no archive signature", 3},
        {missing, "Unable to open file!", "No such file or directory", 3},
        {damaged, "Not a valid RA3 Vesk file!",
         "the archive is damaged (its section table or a directory lies outside the file)", 3},
        {other, nullptr, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        BoxSeen box;
        size_t before = logText().size();
        openThroughDialog(c.path, &box, c.message ? wxOK : 0);
        EXPECT_EQ(frame()->openedPath, wxString::FromUTF8(c.path.c_str()));
        std::string name = c.path.substr(c.path.rfind('/') + 1);
        for (char& ch : name)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_NE(logText().find("filename =  " + name, before), std::string::npos);
        if (c.message) {
            EXPECT_EQ(box.shown, 1);
            // The fixed text, then the file and why on a line of their own.
            EXPECT_EQ(box.message, wxString(c.message) + "\n" + wxString::FromUTF8(c.path.c_str()) + ": " + c.reason);
            EXPECT_EQ(box.caption, "Error opening file");
            EXPECT_EQ(box.style & (wxOK | wxCANCEL), wxOK);
            EXPECT_TRUE(box.style & wxICON_NONE);
        }
        // Only the rows of the table the manager now holds: a failed open keeps them.
        ASSERT_EQ(list()->GetItemCount(), c.rows);
        ASSERT_EQ(manager()->RowCount(), c.rows);
    }
    EXPECT_EQ(column(0), std::vector<std::string>{"ONLY.DOC"});
    EXPECT_EQ(column(3), std::vector<std::string>{"OTHER.VSK"});

    // A cancelled dialog changes nothing.
    wxString seen;
    CaptureOut([&] { wxTEST_DIALOG(menu(ID_OPEN), ExpectFile("", wxID_CANCEL, &seen)); });
    wxArrayString parts = wxSplit(seen, '|', '\0');
    ASSERT_EQ(parts.size(), 7u) << seen;
    EXPECT_EQ(parts[0], "Open file");
    EXPECT_EQ(parts[1], "RA3 Archive (*.vsk)");
    EXPECT_EQ(parts[3], "All files (*.*)");
    EXPECT_EQ(parts[4], "*.*");
    EXPECT_EQ(parts[5], "0");
    EXPECT_EQ(parts[6], wxString::Format("%d", int(wxFD_OPEN)));
    EXPECT_EQ(frame()->openedPath, wxString::FromUTF8(other.c_str()));
    EXPECT_EQ(list()->GetItemCount(), 1);
}

TEST_F(WindowTest, OpenDialogShowsArchivesWhateverTheCaseOfTheirExtension)
{
    std::vector<std::string> shown;
    CaptureOut([&] {
        wxTEST_DIALOG(menu(ID_OPEN), ExpectFilterShows({"CORE.VSK", "core.vsk", "Core.Vsk", "sound.vSK", "core.vsk.bak",
                                                        "core.vs", "corevsk", "core.zip"},
                                                       &shown));
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"CORE.VSK", "core.vsk", "Core.Vsk", "sound.vSK"}));
}

TEST_F(WindowTest, ListShowsEveryColumnOfARow)
{
    std::vector<VskEntryPlan> entries = {Entry("BIG.WAV", std::string(1000, 'w'), STORED_CODE_NONE),
                                         Entry("Z.BMP", std::string(300, 'z'), STORED_CODE_ZLIB),
                                         Entry("L.MOD", std::string(200, 'l'), STORED_CODE_LZO),
                                         Entry("EMPTY.XYZ", "", STORED_CODE_UNKNOWN),
                                         Entry("ODD.DOC", "d", 9)};
    open(writeArchive("rows.vsk", entries));
    ASSERT_EQ(list()->GetItemCount(), 5);
    for (long i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list()->GetItemData(i), i);
        EXPECT_EQ(list()->GetCellContentsString(i, 1),
                  wxString::Format("%u", manager()->fileTable[i]->size));
    }
    EXPECT_EQ(column(0), (std::vector<std::string>{"BIG.WAV", "Z.BMP", "L.MOD", "EMPTY.XYZ", "ODD.DOC"}));
    EXPECT_EQ(column(1)[0], "1000");
    EXPECT_EQ(column(1)[3], "0");
    EXPECT_EQ(column(2), (std::vector<std::string>{"Wav audio", "Bitmap", "Model?", "Unknown file type", "Document"}));
    EXPECT_EQ(column(3), std::vector<std::string>(5, "ROWS.VSK"));
    EXPECT_EQ(column(4), (std::vector<std::string>{"None", "ZLib", "LZO", "Unknown compression type", "UNKNOWN!"}));
    EXPECT_EQ(list()->GetCellContentsString(5, 0), "");
    EXPECT_EQ(list()->GetCellContentsString(0, 5), "");
    EXPECT_EQ(list()->GetCellContentsString(-1, 0), "");
    EXPECT_EQ(list()->GetItemData(5), -1);
    EXPECT_GT(list()->GetColumnWidth(0), 0);

    // Ctrl+A selects every row.
    menu(ID_SELECT_ALL);
    EXPECT_EQ(list()->GetSelectedItemCount(), 5);
}

TEST_F(WindowTest, DroppedFileOpensLikeTheOpenCommand)
{
    std::string good = writeArchive("dropped.vsk", ThreeEntries());
    wxFileDropTarget* target = dynamic_cast<wxFileDropTarget*>(list()->GetDropTarget());
    ASSERT_NE(target, nullptr);
    wxArrayString files;
    files.Add(wxString::FromUTF8(good.c_str()));
    CaptureOut([&] {
        EXPECT_TRUE(target->OnDropFiles(10, 10, files));
        runPending();
    });
    EXPECT_EQ(frame()->openedPath, files[0]);
    EXPECT_EQ(list()->GetItemCount(), 3);
    EXPECT_EQ(column(3)[0], "DROPPED.VSK");

    files[0] = wxString::FromUTF8(dir.file("nothing.vsk").c_str());
    BoxSeen box;
    CaptureOut([&] {
        wxTEST_DIALOG(
            {
                target->OnDropFiles(10, 10, files);
                runPending();
            },
            ExpectBox(wxOK, &box));
    });
    EXPECT_EQ(box.message, "Unable to open file!\n" + files[0] + ": No such file or directory");
    EXPECT_EQ(list()->GetItemCount(), 3);
}

// A file that is no archive leaves the archive that was open as it was: its rows, their
// selection, the quick view on one of them, and the title.
TEST_F(WindowTest, FailedOpenKeepsTheOpenArchiveOnScreen)
{
    std::string good = writeArchive("TEXTURES.VSK", ThreeEntries());
    std::string foreign = dir.file("notes.vsk");
    ASSERT_TRUE(WriteBytes(foreign, Bytes("just some notes")));
    open(good);
    select({1});
    frame()->OpenQuickView(2);
    ASSERT_NE(frame()->quickView, nullptr);
    int shownRow = frame()->quickView->Row();

    for (const std::string& path : {foreign, dir.file("absent.vsk")}) {
        SCOPED_TRACE(path);
        BoxSeen box;
        CaptureOut([&] {
            wxTEST_DIALOG(frame()->OpenArchive(wxString::FromUTF8(path.c_str())), ExpectBox(wxOK, &box));
        });
        runPending();
        EXPECT_EQ(box.shown, 1);
        EXPECT_EQ(column(0), (std::vector<std::string>{"MUSIC.WAV", "readme.txt", "PIC.BMP"}));
        EXPECT_EQ(selectedNames(), std::vector<std::string>{"readme.txt"});
        ASSERT_NE(frame()->quickView, nullptr);
        EXPECT_EQ(frame()->quickView->Row(), shownRow);
        EXPECT_EQ(frame()->GetTitle(), "TEXTURES.VSK - Zoravel 3 Browser");
        // The rows still read their archive.
        EXPECT_STREQ(manager()->GetFilename(2), "PIC.BMP");
        EXPECT_STREQ(manager()->GetVeskname(0), "TEXTURES.VSK");
    }
    frame()->quickView->Close();
    runPending();
}

// The title names the open archive's file; before any archive the list tells how to open
// one. A window of the test's own shows the state before the first archive.
TEST_F(WindowTest, TitleAndEmptyListTellWhatIsOpen)
{
    auto failureReport = WatchedProcess::reportFailure;
    VEZarazozFrame* fresh = new VEZarazozFrame(&wxGetApp(), "Zoravel 3 Browser", 70, 70, 600, 400);
    fresh->Show();
    runPending();
    EXPECT_EQ(fresh->GetTitle(), "Zoravel 3 Browser");
    ASSERT_NE(fresh->emptyHint, nullptr);
    EXPECT_TRUE(fresh->emptyHint->IsShown());
    EXPECT_EQ(fresh->emptyHint->GetLabel(),
              "Open an archive with File > Open vesk... (Ctrl+O),\nor drop a .vsk file here.");
    // Inside the rows' area, below the headings, and whole.
    wxRect rows = fresh->listCtrl->RowsWindow()->GetScreenRect();
    wxRect hint = fresh->emptyHint->GetScreenRect();
    EXPECT_TRUE(rows.Contains(hint)) << rows.x << "," << rows.y << " " << rows.width << "x" << rows.height << " / "
                                     << hint.x << "," << hint.y << " " << hint.width << "x" << hint.height;
    EXPECT_GE(hint.width, fresh->emptyHint->GetBestSize().x);

    std::string path = writeArchive("textures.vsk", ThreeEntries());
    CaptureOut([&] { fresh->OpenArchive(wxString::FromUTF8(path.c_str())); });
    runPending();
    EXPECT_EQ(fresh->GetTitle(), "textures.vsk - Zoravel 3 Browser");
    EXPECT_FALSE(fresh->emptyHint->IsShown());
    EXPECT_EQ(fresh->listCtrl->GetItemCount(), 3);
    fresh->Destroy();
    runPending();
    WatchedProcess::reportFailure = failureReport;
    vman = manager();

    // The main window, from one archive to the next.
    for (const char* name : {"CORE.VSK", "other.vsk"}) {
        open(writeArchive(name, ThreeEntries()));
        EXPECT_EQ(frame()->GetTitle(), wxString(name) + " - Zoravel 3 Browser");
        EXPECT_FALSE(frame()->emptyHint->IsShown());
    }
}

TEST_F(WindowTest, CommandLineArchiveOpensAtStart)
{
    wxArrayString args;
    args.Add("vezarazoz");
    EXPECT_EQ(ArchiveFromCommandLine(args), "");
    args.Add("some/core.vsk");
    EXPECT_EQ(ArchiveFromCommandLine(args), "some/core.vsk");

    // The real program, started with an archive, fills its list from it.
    std::string archive = writeArchive("start.vsk", ThreeEntries());
    ProgramRun run = RunProgramUntil({archive}, "", OwnFolders(dir.path()), "Updating list control with 3 data!");
    EXPECT_TRUE(run.sawAwaited) << run.out;
    EXPECT_NE(run.out.find("Opening " + archive + "!"), std::string::npos);
}

TEST_F(WindowTest, ClosingTheWindowEndsTheLogWithItsClosingLines)
{
    std::string archive = writeArchive("closed.vsk", ThreeEntries());
    std::string out = dir.file("out.txt");
    pid_t pid = StartProgram({archive}, out, "", "", OwnFolders(dir.path()));
    ASSERT_GE(pid, 0);
    bool filled = WaitUntil([&] { return ReadText(out).find("Updating list control with 3 data!") != std::string::npos; });
    bool asked = filled && CloseWindowsOf(pid);
    int status = -1;
    bool ended = EndsOnce(asked, pid, status);
    ASSERT_TRUE(filled) << ReadText(out);
    ASSERT_TRUE(asked) << "no window of the program was found";
    ASSERT_TRUE(ended) << "the program did not end when its window was closed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::string log = ReadText(dir.file("vezarazoz/log.html"));
    const std::string head = "<html>\n<head>\n<title>RA3 Vesk Browser Log</title>\n</head>\n<body>\n";
    const std::string foot = "</body>\n</html>\n";
    ASSERT_GT(log.size(), head.size() + foot.size()) << log;
    EXPECT_EQ(log.substr(0, head.size()), head);
    // The opening's trail, then the closing lines, once.
    EXPECT_NE(log.find("CLOSED.VSK"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - foot.size()), foot) << log;
    EXPECT_EQ(log.find("</body>"), log.size() - foot.size());
}

// GTK complains on standard error when the window asks it for something it cannot do; a
// start, with or without an archive, and a close must leave it nothing to say.
TEST_F(WindowTest, StartsAndClosesWithoutGtkCriticals)
{
    std::string archive = writeArchive("quiet.vsk", ThreeEntries());
    for (bool withArchive : {false, true}) {
        SCOPED_TRACE(withArchive);
        std::string out = dir.file(withArchive ? "out1.txt" : "out0.txt");
        std::string err = dir.file(withArchive ? "err1.txt" : "err0.txt");
        std::vector<std::string> args;
        if (withArchive)
            args.push_back(archive);
        pid_t pid = StartProgram(args, out, err, "", OwnFolders(dir.path()));
        ASSERT_GE(pid, 0);
        bool ready = !withArchive ||
                     WaitUntil([&] { return ReadText(out).find("Updating list control with 3 data!") != std::string::npos; });
        bool asked = ready && WaitUntil([&] { return CloseWindowsOf(pid); });
        int status = -1;
        bool ended = EndsOnce(asked, pid, status);
        ASSERT_TRUE(ended) << ReadText(out);
        EXPECT_EQ(ReadText(err).find("Gtk-CRITICAL"), std::string::npos) << ReadText(err);
    }
}

TEST_F(WindowTest, CtrlQQuitsTheWayFileExitDoes)
{
    // The key is File > Exit's own command, from the accelerator table; the item's label
    // stays as it is.
    wxAcceleratorTable* keys = frame()->GetAcceleratorTable();
    ASSERT_TRUE(keys && keys->IsOk());
    wxKeyEvent ctrlQ(wxEVT_KEY_DOWN);
    ctrlQ.m_keyCode = 'Q';
    ctrlQ.m_controlDown = true;
    EXPECT_EQ(keys->GetCommand(ctrlQ), ID_EXIT);
    EXPECT_EQ(frame()->fileMenu->FindItem(ID_EXIT)->GetItemLabel(), "&Exit");

    // The real program ends on the key, with its settings saved as on closing.
    std::string archive = writeArchive("quit.vsk", ThreeEntries());
    std::string out = dir.file("out.txt");
    pid_t pid = StartProgram({archive}, out, "", "", OwnFolders(dir.path()));
    ASSERT_GE(pid, 0);
    bool filled = WaitUntil([&] { return ReadText(out).find("Updating list control with 3 data!") != std::string::npos; });
    bool pressed = filled && PressCtrlKeyIn(pid, 'q');
    int status = -1;
    bool ended = EndsOnce(pressed, pid, status);
    ASSERT_TRUE(filled) << ReadText(out);
    ASSERT_TRUE(pressed) << "no window of the program was found";
    ASSERT_TRUE(ended) << "the program did not end on Ctrl+Q";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(ReadText(dir.file("vezarazoz/vezarazoz.conf")).find("[Window]"), std::string::npos);
}
