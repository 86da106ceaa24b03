// SPDX-License-Identifier: GPL-2.0-or-later
// The window's own files in the user's folders: where a fresh start puts them, what it
// does when a folder cannot be used, the remembered geometry and column widths, and
// Help > Show log.
#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>

#include <wx/config.h>

#include "app/windowstate.h"
#include "gui_fixture.h"
#include "program_run.h"
#include "support/logger.h"
#include "window_close.h"

namespace {

const char kListed[] = "Updating list control with 1 data!";

// Starts the real program on `archive` with its own folders under `home`, waits until it
// has listed the archive, then closes its window as the user would; false when it does
// not end by itself (it is then killed).
bool ListAndClose(const std::string& archive, const std::string& out, const std::string& home)
{
    pid_t pid = StartProgram({archive}, out, "", home, OwnFolders(home));
    if (pid < 0)
        return false;
    bool listed = WaitUntil([&] { return ReadText(out).find(kListed) != std::string::npos; });
    bool asked = listed && CloseWindowsOf(pid);
    bool ended = asked && WaitUntil([&] { return waitpid(pid, nullptr, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return ended;
}

struct StartCase {
    const char* name;
    // Folders relative to the case's own folder; "" leaves the variable unset.
    const char* configHome;
    const char* stateHome;
    // What to prepare before the start.
    bool tableInCwd;
    const char* fileInTheWay;   // a plain file where a folder is expected
    const char* readOnlyFolder; // a folder made read-only
    // Where the files are expected.
    const char* wantTable;      // "" when none is written
    const char* wantLog;        // "" when none is written
    // Words that the one line on standard error names; "" when it says nothing.
    const char* wantComplaint;
};

} // namespace

// Each start runs as a process of its own, in an empty current folder, with HOME and
// the XDG variables pointed into a fresh folder.
TEST(UserFolders, FreshStartPutsItsFilesInTheUsersFolders)
{
    bool root = geteuid() == 0;
    const StartCase cases[] = {
        {"XDG folders", "config", "state", false, "", "", "config/vezarazoz/vezarazoz.cfg",
         "state/vezarazoz/log.html", ""},
        {"home fallbacks", "", "", false, "", "", "home/.config/vezarazoz/vezarazoz.cfg",
         "home/.local/state/vezarazoz/log.html", ""},
        {"table kept in the current folder", "config", "state", true, "", "", "", "state/vezarazoz/log.html", ""},
        {"configuration folder in the way", "config", "state", false, "config", "", "", "state/vezarazoz/log.html",
         "config/vezarazoz"},
        {"home that is a file", "", "", false, "home", "", "", "", "home/.config/vezarazoz"},
        // Root writes into read-only folders, so there the start is all that can be seen.
        {"read-only configuration folder", "config", "state", false, "", "config/vezarazoz",
         root ? "config/vezarazoz/vezarazoz.cfg" : "", "state/vezarazoz/log.html", root ? "" : "config/vezarazoz"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir user;
        std::string cwd = user.file("cwd");
        mkdir(cwd.c_str(), 0755);
        if (c.tableInCwd)
            WriteBytes(cwd + "/vezarazoz.cfg", Bytes("TXT cat\n"));
        if (*c.fileInTheWay)
            WriteBytes(user.file(c.fileInTheWay), Bytes("not a folder"));
        if (*c.readOnlyFolder) {
            mkdir(user.file("config").c_str(), 0755);
            mkdir(user.file(c.readOnlyFolder).c_str(), 0555);
        }
        std::string archive = user.file("start.vsk");
        VskWriter w;
        w.addDirectory(Directory({Entry("README.TXT", "hello")}));
        ASSERT_TRUE(w.writeFile(archive));

        auto folder = [&](const char* rel) -> std::optional<std::string> {
            if (!*rel)
                return std::nullopt;
            return user.file(rel);
        };
        EnvChanges env = {{"HOME", user.file("home")},
                          {"XDG_CONFIG_HOME", folder(c.configHome)},
                          {"XDG_STATE_HOME", folder(c.stateHome)}};
        ProgramRun run = RunProgramUntil({archive}, cwd, env, kListed);
        EXPECT_TRUE(run.sawAwaited) << run.out << run.err;

        std::set<std::string> wantCwd;
        if (c.tableInCwd)
            wantCwd.insert("vezarazoz.cfg");
        EXPECT_EQ(FilesIn(cwd), wantCwd);
        if (*c.wantTable) {
            EXPECT_EQ(ReadText(user.file(c.wantTable)), "BMP xdg-open\nWAV xdg-open\nHTM xdg-open\nTXT xdg-open\n");
        }
        if (*c.wantLog) {
            EXPECT_NE(ReadText(user.file(c.wantLog)).find("<title>RA3 Vesk Browser Log</title>"), std::string::npos);
        }
        if (*c.wantComplaint) {
            // One line of the program's own, whatever GTK adds about the same folders.
            size_t start = run.err.find("vezarazoz: cannot use ");
            ASSERT_NE(start, std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("vezarazoz: ", start + 1), std::string::npos) << run.err;
            std::string line = run.err.substr(start, run.err.find('\n', start) - start);
            EXPECT_NE(line.find(user.file(c.wantComplaint)), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err.find("vezarazoz: cannot use"), std::string::npos) << run.err;
        }
    }
}

// The real program, closed as a window manager closes it, leaves its geometry in the
// user's settings for the next run.
TEST(UserFolders, ClosingTheWindowSavesItsGeometry)
{
    TempDir user;
    std::string archive = user.file("start.vsk");
    VskWriter w;
    w.addDirectory(Directory({Entry("README.TXT", "hello")}));
    ASSERT_TRUE(w.writeFile(archive));
    std::string out = user.file("out.txt");
    ASSERT_TRUE(ListAndClose(archive, out, user.path())) << ReadText(out);

    std::string settings = ReadText(user.file("vezarazoz/vezarazoz.conf"));
    for (const char* line : {"[Window]", "Width=600", "Height=400", "Maximized=0", "[Columns]", "Width4="})
        EXPECT_NE(settings.find(line), std::string::npos) << line << " in\n" << settings;
}

// A column width the user chose comes back at the next start and stays when the list
// is filled; the other columns are fitted to the rows.
TEST(UserFolders, ChosenColumnWidthOutlastsTheNextStart)
{
    TempDir user;
    std::string archive = user.file("start.vsk");
    VskWriter w;
    w.addDirectory(Directory({Entry("README.TXT", "hello")}));
    ASSERT_TRUE(w.writeFile(archive));
    ASSERT_EQ(mkdir(user.file("vezarazoz").c_str(), 0700), 0);
    std::string settings = user.file("vezarazoz/vezarazoz.conf");
    ASSERT_TRUE(WriteBytes(settings, Bytes("[Columns]\nWidth0=333\nSetByUser0=1\nWidth1=444\nSetByUser1=0\n")));
    std::string out = user.file("out.txt");
    ASSERT_TRUE(ListAndClose(archive, out, user.path())) << ReadText(out);

    std::unique_ptr<wxConfigBase> saved(OpenSettings(settings.c_str()));
    EXPECT_EQ(saved->ReadLong("/Columns/Width0", 0), 333);
    EXPECT_TRUE(saved->ReadBool("/Columns/SetByUser0", false));
    long fitted = saved->ReadLong("/Columns/Width1", 0);
    EXPECT_GT(fitted, 0);
    EXPECT_LT(fitted, 200);
    EXPECT_FALSE(saved->ReadBool("/Columns/SetByUser1", true));
}

TEST_F(WindowTest, WindowStateComesBackFromTheSettings)
{
    const wxRect built = frame()->GetRect();
    std::vector<int> builtWidths;
    for (int c = 0; c < list()->GetColumnCount(); ++c)
        builtWidths.push_back(list()->GetColumnWidth(c));

    // What one run stores, the next one finds in the file.
    std::string path = dir.file("vezarazoz.conf");
    {
        std::unique_ptr<wxConfigBase> settings(OpenSettings(path.c_str()));
        frame()->SetSize(wxRect(70, 80, 640, 420));
        for (int c = 0; c < 5; ++c)
            list()->SetColumnWidth(c, 60 + 10 * c);
        SaveWindowState(*settings, *frame(), *list());
    }
    frame()->SetSize(built);
    for (int c = 0; c < 5; ++c)
        list()->SetColumnWidth(c, builtWidths[c]);
    EXPECT_NE(ReadText(path).find("Width=640"), std::string::npos) << ReadText(path);
    {
        std::unique_ptr<wxConfigBase> settings(OpenSettings(path.c_str()));
        RestoreWindowState(*settings, *frame(), *list());
    }
    EXPECT_EQ(frame()->GetRect(), wxRect(70, 80, 640, 420));
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(list()->GetColumnWidth(c), 60 + 10 * c) << c;

    // Settings that no window could use leave the window as it is.
    struct Bad {
        const char* key;
        long value;
        wxRect want;
    };
    const wxRect sized(built.GetPosition(), wxSize(640, 420));
    for (int c = 0; c < 5; ++c)
        list()->SetColumnWidth(c, builtWidths[c]);
    const Bad bad[] = {
        {"/Window/Width", 20, built},
        {"/Window/Height", 99999, built},
        {"/Window/X", -100000, sized},
        {"/Window/Y", 100000, sized},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.key);
        frame()->SetSize(built);
        std::unique_ptr<wxConfigBase> settings(OpenSettings(nullptr));
        settings->Write("/Window/X", 70);
        settings->Write("/Window/Y", 80);
        settings->Write("/Window/Width", 640);
        settings->Write("/Window/Height", 420);
        settings->Write(b.key, b.value);
        settings->Write("/Columns/Width0", 0);
        settings->Write("/Columns/Width1", 100000);
        RestoreWindowState(*settings, *frame(), *list());
        EXPECT_EQ(frame()->GetRect(), b.want);
        EXPECT_EQ(list()->GetColumnWidth(0), builtWidths[0]);
        EXPECT_EQ(list()->GetColumnWidth(1), builtWidths[1]);
    }
    frame()->SetSize(built);
    for (int c = 0; c < 5; ++c)
        list()->SetColumnWidth(c, builtWidths[c]);

    // Nothing stored: the first start is as the window was built.
    std::unique_ptr<wxConfigBase> empty(OpenSettings(nullptr));
    RestoreWindowState(*empty, *frame(), *list());
    EXPECT_EQ(frame()->GetRect(), built);
}

namespace {

wxString g_browserUrl;
int g_browserCalls = 0;
bool g_browserStarts = true;

bool RecordBrowser(const wxString& url, int)
{
    g_browserUrl = url;
    ++g_browserCalls;
    return g_browserStarts;
}

} // namespace

TEST_F(WindowTest, ShowLogHandsTheLogToTheBrowser)
{
    auto* saved = frame()->openInBrowser;
    frame()->openInBrowser = &RecordBrowser;
    const std::string log = wxGetApp().userFiles.log;
    ASSERT_FALSE(log.empty());

    g_browserStarts = true;
    g_browserCalls = 0;
    menu(ID_SHOW_LOG);
    EXPECT_EQ(g_browserCalls, 1);
    EXPECT_EQ(g_browserUrl, "file://" + log);

    BoxSeen box;
    g_browserStarts = false;
    wxTEST_DIALOG(menu(ID_SHOW_LOG), ExpectBox(wxOK, &box));
    EXPECT_EQ(box.message, "No web browser could be started for " + log);
    EXPECT_EQ(box.caption, "RA3 Vesk Browser Error!");

    // A run whose log folder could not be written has no log to show.
    ZRLogger* kept = logger;
    ZRLogger inert(nullptr);
    logger = &inert;
    g_browserCalls = 0;
    wxTEST_DIALOG(menu(ID_SHOW_LOG), ExpectBox(wxOK, &box));
    logger = kept;
    EXPECT_EQ(g_browserCalls, 0);
    EXPECT_EQ(box.message, "No log is kept in this run: its folder cannot be written.");

    frame()->openInBrowser = saved;
}

TEST_F(WindowTest, BrowserThatFailsToStartIsToldWithItsCommand)
{
    auto* savedHook = frame()->openInBrowser;
    wxString savedCommand = frame()->browserCommand;
    frame()->openInBrowser = nullptr;
    const std::string log = wxGetApp().userFiles.log;
    const wxString url = "file://" + wxString::FromUTF8(log.c_str());
    // A browser that records what it was given, and an opener that finds no browser.
    std::string record = dir.file("browser-args");
    std::string browser = dir.file("browser.sh");
    ASSERT_TRUE(WriteBytes(browser, Bytes("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\n")));
    std::string opener = dir.file("opener.sh");
    ASSERT_TRUE(WriteBytes(opener, Bytes("#!/bin/sh\nexit 3\n")));
    chmod(browser.c_str(), 0755);
    chmod(opener.c_str(), 0755);

    struct Case {
        const char* what;
        std::string command;
        const char* ending;  // "": starts, no box
    } cases[] = {
        {"starts", browser, ""},
        {"not installed", dir.file("no-such-browser"), "could not be run."},
        {"finds no browser", opener, "ended with status 3."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame()->browserCommand = wxString::FromUTF8(c.command.c_str());
        BoxSeen box;
        auto settle = [&](int steps) {
            for (int i = 0; i < steps && box.shown == 0; ++i) {
                runPending();
                wxMilliSleep(10);
            }
        };
        if (!*c.ending) {
            menu(ID_SHOW_LOG);
            EXPECT_TRUE(WaitUntil([&] { return FileExists(record); }));
            settle(30);
            EXPECT_EQ(ReadText(record), std::string(url.utf8_str()) + "\n");
            continue;
        }
        wxTEST_DIALOG(
            {
                menu(ID_SHOW_LOG);
                settle(500);
            },
            ExpectBox(wxOK, &box));
        EXPECT_EQ(box.message, "No web browser could be started for " + log + ".\n\nThe command\n    " + c.command +
                                   " \"" + url + "\"\n" + c.ending);
        EXPECT_EQ(box.caption, "RA3 Vesk Browser Error!");
    }
    frame()->openInBrowser = savedHook;
    frame()->browserCommand = savedCommand;
}
