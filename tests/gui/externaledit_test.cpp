// SPDX-License-Identifier: GPL-2.0-or-later
// Edit in external program with a stand-in editor: a script that records the file it was
// given and what it held, then saves new bytes into it. The saves are noticed, offered
// on the bar above the rows, and answered on the bar's own buttons.
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include <gtk/gtk.h>
#include <wx/evtloop.h>
#include <wx/infobar.h>

#include "app/edit/pendingedits.h"
#include "app/externaledit/externaledit.h"
#include "app/gallery/thumbgallery.h"
#include "app/programstart.h"
#include "gui_fixture.h"
#include "picture_fixtures.h"
#include "pointer.h"
#include "program_run.h"
#include "readback.h"
#include "window_close.h"

namespace {

// One answer of the bar's "Put it into the archive": the row, the file and what it held.
struct PutBack {
    int row;
    std::string path;
    std::vector<unsigned char> bytes;
};

// The GTK widgets of the bar: its text and its buttons.
GtkWidget* findWidget(GtkWidget* in, const std::function<bool(GtkWidget*)>& match)
{
    if (match(in))
        return in;
    if (!GTK_IS_CONTAINER(in))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(in));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next)
        found = findWidget(GTK_WIDGET(c->data), match);
    g_list_free(children);
    return found;
}

class ExternalEditTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The watcher hooks into the running event loop, as the program's main loop is.
        if (!wxEventLoopBase::GetActive()) {
            loop.reset(new wxGUIEventLoop);
            active.reset(new wxEventLoopActivator(loop.get()));
        }
        records = dir.file("records");
        ASSERT_EQ(mkdir(records.c_str(), 0700), 0);
        editor = dir.file("editor.sh");
        WriteBytes(editor, Bytes("#!/bin/sh\n"
                                 "for last; do :; done\n"
                                 "printf '%s\\n' \"$last\" >> '" + records + "/paths'\n"
                                 "basename \"$0\" >> '" + records + "/programs'\n"
                                 "cp \"$last\" '" + records + "/before'\n"
                                 "case \"$EDIT_SAVE\" in\n"
                                 "  none) ;;\n"
                                 "  rename) printf '%s' \"$EDIT_BYTES\" > \"$last.part\" && mv \"$last.part\" \"$last\" ;;\n"
                                 "  recreate) rm \"$last\" && printf '%s' \"$EDIT_BYTES\" > \"$last\" ;;\n"
                                 // A BMP's first stored pixel, the bottom row's left one, made white.
                                 "  pixel) printf '\\377\\377\\377' | dd of=\"$last\" bs=1 seek=54 conv=notrunc 2>/dev/null ;;\n"
                                 "  *) printf '%s' \"$EDIT_BYTES\" > \"$last\" ;;\n"
                                 "esac\n"));
        chmod(editor.c_str(), 0755);
        setenv("EDIT_SAVE", "write", 1);
        setenv("EDIT_BYTES", "edited", 1);
        useConfig("TXT true\neditor " + editor + "\n");
        windowPutBack = frame()->putBackFromEditor;
        frame()->putBackFromEditor = [this](int row, const wxString& path) {
            std::string p(path.utf8_str());
            putBacks.push_back({row, p, ReadAll(p)});
            return putBackAnswer;
        };
        frame()->Raise();
    }

    void TearDown() override
    {
        waitForEditors();
        frame()->putBackFromEditor = windowPutBack;
        frame()->externalEdits.reset();
        VEZarazozFrame::chooseFromRowsMenu = nullptr;
        frame()->ShowThumbnails(false);
        unsetenv("EDIT_SAVE");
        unsetenv("EDIT_BYTES");
        wxGetApp().ParseConfigFile(wxGetApp().userFiles.viewerConfig.c_str());
        active.reset();
        loop.reset();
        WindowTest::TearDown();
    }

    void useConfig(const std::string& text)
    {
        std::string path = dir.file("test.cfg");
        WriteBytes(path, Bytes(text));
        ASSERT_EQ(wxGetApp().ParseConfigFile(path.c_str()), 0);
    }

    // Runs the event loop until `done` or ten seconds have passed.
    bool pumpUntil(const std::function<bool()>& done, int ms = 10000)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done() && std::chrono::steady_clock::now() < until) {
            wxTheApp->ProcessPendingEvents();
            wxYield();
            wxMilliSleep(5);
        }
        return done();
    }

    void waitForEditors()
    {
        EXPECT_TRUE(pumpUntil([] { return WatchedProcess::Running() == 0; })) << "an editor did not end";
    }

    // Focuses and selects the row at `pos` and runs the command, waiting for the editor.
    void edit(long pos)
    {
        select({pos});
        list()->SetItemState(pos, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        size_t before = paths().size();
        CaptureOut([&] { menu(ID_EDIT_IN_PROGRAM); });
        ASSERT_TRUE(pumpUntil([&] { return paths().size() > before; })) << "the editor was not started";
        waitForEditors();
    }

    // The files the editor was given, in order.
    std::vector<std::string> paths()
    {
        std::vector<std::string> out;
        std::string text = ReadText(records + "/paths");
        for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            out.push_back(text.substr(start, nl - start));
        return out;
    }

    wxInfoBar* bar() { return frame()->externalEdits ? frame()->externalEdits->Bar() : nullptr; }
    bool barShown() { return bar() && bar()->IsShown(); }

    // The text the bar shows, as GTK has it.
    std::string barText()
    {
        GtkWidget* content = gtk_info_bar_get_content_area(GTK_INFO_BAR(bar()->GetHandle()));
        GtkWidget* label = findWidget(content, [](GtkWidget* w) { return GTK_IS_LABEL(w); });
        return label ? gtk_label_get_text(GTK_LABEL(label)) : "";
    }

    // Waits for the bar to tell of `name`.
    void expectBarFor(const std::string& name)
    {
        std::string want = name + " was changed in another program.";
        EXPECT_TRUE(pumpUntil([&] { return barShown() && barText() == want; }))
            << "shown " << barShown() << ", text " << (bar() ? barText() : "");
    }

    // Clicks the bar's button of that label with the pointer, as a user does, and waits
    // for `answered`: by default, for the answer to be handed over or the notice to go.
    void press(const char* label, std::function<bool()> answered = nullptr)
    {
        ASSERT_TRUE(barShown());
        GtkWidget* area = gtk_info_bar_get_action_area(GTK_INFO_BAR(bar()->GetHandle()));
        GtkWidget* button = findWidget(area, [label](GtkWidget* w) {
            return GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
                   std::string(gtk_button_get_label(GTK_BUTTON(w))) == label;
        });
        ASSERT_NE(button, nullptr) << label;
        // The bar slides in: the button is clicked once it has stayed in one place.
        auto centre = [button] {
            GtkAllocation box = {};
            gtk_widget_get_allocation(button, &box);
            int x = 0, y = 0;
            if (GdkWindow* window = gtk_widget_get_window(button))
                gdk_window_get_origin(window, &x, &y);
            return wxPoint(x + box.x + box.width / 2, y + box.y + box.height / 2);
        };
        wxPoint at = centre();
        auto since = std::chrono::steady_clock::now();
        ASSERT_TRUE(pumpUntil([&] {
            wxPoint now = centre();
            if (now != at || !gtk_widget_get_mapped(button)) {
                at = now;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(200);
        })) << label << " did not come to rest";
        size_t answers = putBacks.size();
        size_t waiting = frame()->externalEdits->Waiting().size();
        if (!answered)
            answered = [&] { return putBacks.size() != answers || frame()->externalEdits->Waiting().size() != waiting; };
        ASSERT_TRUE(ClickAt(at.x, at.y));
        EXPECT_TRUE(pumpUntil(answered)) << label << " did nothing";
    }

    std::string scratchFolder() { return frame()->externalEdits->Folder(); }

    std::unique_ptr<wxGUIEventLoop> loop;
    std::unique_ptr<wxEventLoopActivator> active;
    std::string records;
    std::string editor;
    std::vector<PutBack> putBacks;
    bool putBackAnswer = true;
    // The window's own way of putting a file back, while the tests record instead.
    std::function<bool(int, const wxString&)> windowPutBack;
};

std::string Octal(mode_t mode)
{
    char text[8];
    snprintf(text, sizeof text, "%03o", unsigned(mode & 07777));
    return text;
}

} // namespace

TEST_F(ExternalEditTest, EditMenuAndRowsMenusOfferTheCommandLast)
{
    // Edit comes after the menus of the first version, and before Help.
    wxMenuBar* bar = frame()->menuBar;
    int edit = bar->FindMenu("Edit");
    ASSERT_NE(edit, wxNOT_FOUND);
    EXPECT_EQ(size_t(edit), bar->GetMenuCount() - 2);
    EXPECT_EQ(bar->GetMenu(bar->GetMenuCount() - 1), frame()->helpMenu);
    wxMenuItem* item = frame()->editMenu->FindItem(ID_EDIT_IN_PROGRAM);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemLabelText(), "Edit in external program");
    std::unique_ptr<wxAcceleratorEntry> key(item->GetAccel());
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ToString(), "Ctrl+Shift+O");

    // The list's menu and the gallery's: the command runs on the row the menu was shown for.
    open(writeArchive("menus.vsk", {Entry("A.BMP", GameBitmap(4, 3)), Entry("B.BMP", GameBitmap(5, 3))}));
    std::vector<wxWindow*> shownOver;
    VEZarazozFrame::chooseFromRowsMenu = [&](wxMenu& m, wxWindow* over, const wxPoint&) {
        shownOver.push_back(over);
        wxMenuItemList& items = m.GetMenuItems();
        EXPECT_EQ(items.GetLast()->GetData()->GetId(), ID_EDIT_IN_PROGRAM);
        return ID_EDIT_IN_PROGRAM;
    };
    select({1});
    list()->SetItemState(1, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    CaptureOut([&] { frame()->ShowRowsMenu(list(), wxPoint(5, 5)); });
    ASSERT_TRUE(pumpUntil([&] { return paths().size() == 1; }));

    frame()->ShowThumbnails(true);
    frame()->gallery->ClickCell(0, false, false);
    wxContextMenuEvent context(wxEVT_CONTEXT_MENU, frame()->gallery->GetId(), wxDefaultPosition);
    CaptureOut([&] { frame()->gallery->ProcessWindowEvent(context); });
    ASSERT_TRUE(pumpUntil([&] { return paths().size() == 2; }));
    EXPECT_EQ(shownOver, (std::vector<wxWindow*>{list(), frame()->gallery}));
    std::vector<std::string> given = paths();
    EXPECT_EQ(given[0].substr(given[0].rfind('/')), "/B.BMP");
    EXPECT_EQ(given[1].substr(given[1].rfind('/')), "/A.BMP");
}

// A user saves twice: the first save is put into the archive, the second ignored.
TEST_F(ExternalEditTest, EachSaveIsOfferedOnTheBarAndAnsweredThere)
{
    open(writeArchive("loop.vsk", {Entry("NOTE.TXT", "note"), Entry("TEXTURE.BMP", GameBitmap(6, 4), STORED_CODE_ZLIB)}));
    setenv("EDIT_BYTES", "new picture", 1);
    edit(1);
    ASSERT_EQ(paths().size(), 1u);
    std::string scratch = paths()[0];
    EXPECT_EQ(scratch.substr(scratch.rfind('/')), "/TEXTURE.BMP");
    // The editor was given the picture as extraction writes it: decompressed and converted.
    std::vector<unsigned char> before = ReadAll(records + "/before");
    ASSERT_GE(before.size(), 2u);
    EXPECT_EQ(std::string(before.begin(), before.begin() + 2), "BM");

    // In a folder of its own that only the user can enter.
    struct stat folder;
    ASSERT_EQ(stat(scratchFolder().c_str(), &folder), 0);
    EXPECT_EQ(Octal(folder.st_mode), "700");
    EXPECT_EQ(scratch.substr(0, scratchFolder().size() + 1), scratchFolder() + "/");

    expectBarFor("TEXTURE.BMP");
    // Above the rows, across the window.
    EXPECT_LE(bar()->GetScreenRect().GetBottom(), list()->GetScreenRect().GetTop());
    EXPECT_EQ(bar()->GetSize().x, list()->GetSize().x);
    press("Put it into the archive");
    ASSERT_EQ(putBacks.size(), 1u);
    EXPECT_EQ(putBacks[0].row, 1);
    EXPECT_EQ(putBacks[0].bytes, Bytes("new picture"));
    EXPECT_FALSE(barShown());

    // A second save brings the bar back; the file handed over keeps the first save.
    WriteBytes(scratch, Bytes("second picture"));
    expectBarFor("TEXTURE.BMP");
    EXPECT_EQ(ReadAll(putBacks[0].path), Bytes("new picture"));
    press("Ignore");
    EXPECT_EQ(putBacks.size(), 1u);
    EXPECT_FALSE(barShown());

    // A save of the same bytes again has nothing new to offer.
    WriteBytes(scratch, Bytes("second picture"));
    EXPECT_FALSE(pumpUntil([&] { return barShown(); }, 1500));
}

TEST_F(ExternalEditTest, SavesInPlaceByRenameOrAnewAreAllNoticed)
{
    open(writeArchive("saves.vsk", {Entry("NOTE.TXT", "note")}));
    for (const char* how : {"write", "rename", "recreate"}) {
        SCOPED_TRACE(how);
        setenv("EDIT_SAVE", how, 1);
        setenv("EDIT_BYTES", how, 1);
        edit(0);
        EXPECT_EQ(ReadAll(records + "/before"), Bytes("note"));
        expectBarFor("NOTE.TXT");
        press("Put it into the archive");
        ASSERT_FALSE(putBacks.empty());
        EXPECT_EQ(putBacks.back().bytes, Bytes(how));
    }
    EXPECT_EQ(putBacks.size(), 3u);
}

// Several entries saved before any answer: one bar, the saves in the order they came.
TEST_F(ExternalEditTest, SavesOfSeveralEntriesQueueBehindOneBar)
{
    open(writeArchive("queue.vsk", {Entry("ONE.TXT", "1"), Entry("TWO.TXT", "2"), Entry("THREE.TXT", "3")}));
    setenv("EDIT_SAVE", "none", 1);
    edit(0);
    edit(1);
    edit(2);
    std::vector<std::string> files = paths();
    ASSERT_EQ(files.size(), 3u);
    WriteBytes(files[1], Bytes("two"));
    expectBarFor("TWO.TXT");
    WriteBytes(files[0], Bytes("one"));
    // Saved again while waiting: still one notice, and the later bytes go in.
    WriteBytes(files[1], Bytes("two again"));
    ASSERT_TRUE(pumpUntil([&] { return frame()->externalEdits->Waiting().size() == 2; }));
    pumpUntil([] { return false; }, 500);
    std::vector<EditedEntry> waiting = frame()->externalEdits->Waiting();
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0].shown, "TWO.TXT");
    EXPECT_EQ(waiting[1].shown, "ONE.TXT");

    press("Put it into the archive");
    expectBarFor("ONE.TXT");
    press("Ignore");
    EXPECT_FALSE(barShown());
    ASSERT_EQ(putBacks.size(), 1u);
    EXPECT_EQ(putBacks[0].row, 1);
    EXPECT_EQ(putBacks[0].bytes, Bytes("two again"));
}

// The editor gets the entry as extraction would write it under the window's options.
TEST_F(ExternalEditTest, ScratchCopyFollowsTheExtractionAndPictureOptions)
{
    std::string game = GameBitmap(5, 3);
    open(writeArchive("options.vsk", {Entry("PIC.BMP", game, STORED_CODE_ZLIB), Entry("READ.TXT", "words", STORED_CODE_ZLIB)}));
    setenv("EDIT_SAVE", "none", 1);
    struct Case {
        const char* name;
        long row;
        bool convert, decompress, png;
        const char* file;
        std::string starts;
    } cases[] = {
        {"converted to BMP", 0, true, true, false, "/PIC.BMP", "BM"},
        {"converted to PNG", 0, true, true, true, "/PIC.png", "\x89PNG"},
        {"not converted", 0, false, true, false, "/PIC.BMP", game.substr(0, 8)},
        {"decompressed", 1, true, true, false, "/READ.TXT", "words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toggle(ID_CONVERT_BITMAPS, c.convert);
        toggle(ID_DECOMPRESS, c.decompress);
        toggle(ID_SAVE_PNG, c.png);
        edit(c.row);
        std::string given = paths().back();
        EXPECT_EQ(given.substr(given.rfind('/')), c.file);
        std::vector<unsigned char> before = ReadAll(records + "/before");
        EXPECT_EQ(std::string(before.begin(), before.begin() + std::min(before.size(), c.starts.size())), c.starts);
    }
    toggle(ID_SAVE_PNG, false);
}

TEST_F(ExternalEditTest, EditorComesFromTheConfigurationOrTheDesktop)
{
    open(writeArchive("which.vsk", {Entry("NOTE.TXT", "note")}));
    setenv("EDIT_SAVE", "none", 1);
    // The desktop's opener, stood in for by the script under its name.
    std::string bin = dir.file("bin");
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    ASSERT_EQ(symlink(editor.c_str(), (bin + "/xdg-open").c_str()), 0);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    struct Case {
        std::string config;
    } cases[] = {
        {"TXT true\neditor " + editor + "\n"},
        {"TXT true\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        useConfig(c.config);
        edit(0);
    }
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(ReadText(records + "/programs"), "editor.sh\nxdg-open\n");
}

TEST_F(ExternalEditTest, EntryThatCannotBeWrittenIsToldAndNotOpened)
{
    // A zlib stream that is garbage past its size header.
    VskLayout layout;
    VskWriter w;
    w.addDirectory(Directory({Entry("BAD.TXT", std::string(300, 'b'), STORED_CODE_ZLIB)}));
    std::vector<unsigned char> bytes = w.build(&layout);
    const auto& at = layout.directories[0].entries[0];
    for (uint32_t i = 8; i < at.size; ++i)
        bytes[at.dataPos + i] = 0xEE;
    std::string path = dir.file("bad.vsk");
    ASSERT_TRUE(WriteBytes(path, bytes));
    open(path);
    select({0});
    list()->SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    BoxSeen box;
    CaptureOut([&] { wxTEST_DIALOG(menu(ID_EDIT_IN_PROGRAM), ExpectBox(wxOK, &box)); });
    EXPECT_EQ(box.shown, 1);
    EXPECT_EQ(box.message, "Unable to edit BAD.TXT: zlib: incorrect header check after 0 of 300 bytes.");
    EXPECT_EQ(box.caption, "RA3 Vesk Browser Error!");
    pumpUntil([] { return false; }, 300);
    EXPECT_TRUE(paths().empty());
    // No half-written file is left for anyone to mistake for the entry.
    std::string folder = scratchFolder();
    EXPECT_FALSE(FileExists(folder + "/BAD.TXT"));
}

// Rows are read anew after a save or a reopening; the saved file still finds its entry,
// and one whose archive is gone is told.
TEST_F(ExternalEditTest, PutBackFindsTheEntryInTheArchiveOpenNow)
{
    std::string first = dir.file("first.vsk");
    std::string other = writeArchive("other.vsk", {Entry("B.TXT", "other b")});
    // A new file in the archive's place, as a save makes it: the open one stays as it was read.
    auto reopenAs = [&](const std::vector<VskEntryPlan>& entries) {
        ASSERT_EQ(rename(writeArchive("next.vsk", entries).c_str(), first.c_str()), 0);
        open(first);
    };
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        int row;               // the row handed over; -1 for none
        const char* message;   // the box shown instead
    } cases[] = {
        {"unchanged", [] {}, 1, nullptr},
        {"rows in another order", [&] { reopenAs({Entry("B.TXT", "b"), Entry("C.TXT", "c"), Entry("A.TXT", "a")}); },
         0, nullptr},
        {"entry gone", [&] { reopenAs({Entry("A.TXT", "a")}); }, -1,
         "B.TXT cannot be put back: the archive no longer holds it."},
        {"another archive open", [&] { open(other); }, -1,
         "B.TXT cannot be put back: the archive it came from is no longer open."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reopenAs({Entry("A.TXT", "a"), Entry("B.TXT", "b")});
        putBacks.clear();
        edit(1);
        expectBarFor("B.TXT");
        c.meanwhile();
        if (c.message) {
            BoxSeen box;
            wxTEST_DIALOG(press("Put it into the archive", [&] { return box.shown > 0; }), ExpectBox(wxOK, &box));
            EXPECT_EQ(box.message, c.message);
            EXPECT_TRUE(putBacks.empty());
            press("Ignore");
        } else {
            press("Put it into the archive");
            ASSERT_EQ(putBacks.size(), 1u);
            EXPECT_EQ(putBacks[0].row, c.row);
        }
        EXPECT_FALSE(barShown());
    }
}

// The real program: Ctrl+Shift+O on the focused row, and the private folder gone with
// the window.
TEST_F(ExternalEditTest, ScratchFolderIsPrivateAndGoesWithTheWindow)
{
    std::string archive = writeArchive("real.vsk", {Entry("FIRST.TXT", "first"), Entry("SECOND.TXT", "second")});
    // A table in the folder the program starts in is read before the user's.
    WriteBytes(dir.file("vezarazoz.cfg"), Bytes("TXT true\neditor " + editor + "\n"));
    std::string out = dir.file("out.txt");
    EnvChanges env = OwnFolders(dir.path());
    env.push_back({"EDIT_SAVE", std::string("none")});
    pid_t pid = StartProgram({archive}, out, "", "", env);
    ASSERT_GE(pid, 0);
    bool filled = WaitUntil([&] { return ReadText(out).find("Updating list control with 2 data!") != std::string::npos; });
    bool pressed = filled && PressKeysIn(pid, {"Control_L", "Shift_L", "o"});
    bool edited = pressed && WaitUntil([&] { return !paths().empty(); });
    std::string folder;
    mode_t mode = 0;
    bool there = false;
    if (edited) {
        std::string path = paths()[0];
        folder = path.substr(0, path.rfind('/'));
        struct stat st;
        there = stat(folder.c_str(), &st) == 0;
        mode = st.st_mode;
    }
    bool asked = edited && CloseWindowsOf(pid);
    int status = -1;
    bool ended = EndsOnce(asked, pid, status);
    ASSERT_TRUE(filled) << ReadText(out);
    ASSERT_TRUE(edited) << "the editor was not started";
    ASSERT_TRUE(ended) << "the program did not end when its window was closed";
    EXPECT_EQ(paths()[0].substr(paths()[0].rfind('/')), "/FIRST.TXT");
    EXPECT_EQ(ReadAll(records + "/before"), Bytes("first"));
    ASSERT_TRUE(there);
    EXPECT_EQ(Octal(mode), "700");
    EXPECT_FALSE(FileExists(folder)) << folder;
}

// The whole loop with the window's own put-back: one pixel changed in the editor is what
// the saved archive holds, and the other entries are as they were.
TEST_F(ExternalEditTest, APictureChangedInTheEditorIsSavedIntoTheArchive)
{
    auto picture = [](bool edited) {
        std::vector<unsigned char> v = MakeGameBitmap(3, 2, [edited](unsigned r, unsigned x) {
            if (edited && r == 1 && x == 0)
                return uint16_t(0xFFFF);
            return uint16_t(r == 0 ? 0xF800 : 0x07E0);
        });
        return std::string(v.begin(), v.end());
    };
    std::string path = writeArchive("SAVE.VSK", {Entry("NOTE.TXT", "note", STORED_CODE_ZLIB),
                                                 Entry("TEXTURE.BMP", picture(false), STORED_CODE_LZO),
                                                 Entry("ZED.TXT", "zed")});
    open(path);
    frame()->putBackFromEditor = windowPutBack;
    setenv("EDIT_SAVE", "pixel", 1);
    edit(1);
    expectBarFor("TEXTURE.BMP");
    press("Put it into the archive", [&] { return frame()->HasPendingChanges(); });
    EXPECT_FALSE(barShown());
    EXPECT_EQ(list()->RowMarkOf(int(list()->GetItemData(1))), int(RowMark::Replaced));
    EXPECT_EQ(std::string(frame()->GetTitle().utf8_str()), "SAVE.VSK * - Zoravel 3 Browser");

    CaptureOut([&] { menu(ID_SAVE); });
    runPending();
    EXPECT_FALSE(frame()->HasPendingChanges());
    Listing saved = ReadBack(path);
    EXPECT_EQ(saved, (Listing{{"NOTE.TXT", "note"}, {"TEXTURE.BMP", picture(true)}, {"ZED.TXT", "zed"}}));
}
