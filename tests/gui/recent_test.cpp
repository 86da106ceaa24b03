// SPDX-License-Identifier: GPL-2.0-or-later
// Recent archives: the numbered items of the File menu and the user's configuration.
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <wx/fileconf.h>

#include "app/recent/recentarchives.h"
#include "gui_fixture.h"

class RecentTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        while (frame()->recent->Count() > 0)
            frame()->recent->Remove(frame()->recent->Path(0));
    }

    // The labels of the File menu's items from the first recent one to Exit.
    std::vector<std::string> recentLabels()
    {
        std::vector<std::string> out;
        for (wxMenuItem* item : frame()->fileMenu->GetMenuItems()) {
            if (item->GetId() >= ID_RECENT_FIRST && item->GetId() <= ID_RECENT_LAST)
                out.push_back(std::string(item->GetItemLabel().utf8_str()));
        }
        return out;
    }

    std::string archive(const std::string& name) { return writeArchive(name, {Entry("A.TXT", "a")}); }
};

TEST_F(RecentTest, OpenedArchivesAreListedNewestFirstBeforeExit)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i)
        paths.push_back(archive("arc" + std::to_string(i) + ".vsk"));
    open(paths[0]);
    open(paths[1]);
    EXPECT_EQ(recentLabels(), (std::vector<std::string>{"&1 " + paths[1], "&2 " + paths[0]}));

    // The items sit after the options' separator, with a separator of their own before Exit.
    const wxMenuItemList& items = frame()->fileMenu->GetMenuItems();
    size_t n = items.size();
    EXPECT_EQ(items[n - 1]->GetId(), ID_EXIT);
    EXPECT_TRUE(items[n - 2]->IsSeparator());
    EXPECT_EQ(items[n - 3]->GetId(), ID_RECENT_FIRST + 1);
    EXPECT_TRUE(items[n - 5]->IsSeparator());
    // Before them, the options or the items that came after them.
    EXPECT_TRUE(items[n - 6]->GetId() == ID_DECOMPRESS || items[n - 6]->GetId() >= 200) << items[n - 6]->GetId();

    // Six at most; opening one again moves it to the top.
    for (int i = 2; i < 8; ++i)
        open(paths[size_t(i)]);
    open(paths[4]);
    EXPECT_EQ(recentLabels(), (std::vector<std::string>{"&1 " + paths[4], "&2 " + paths[7], "&3 " + paths[6],
                                                         "&4 " + paths[5], "&5 " + paths[3], "&6 " + paths[2]}));

    // An item opens its archive; a failed open is not remembered.
    CaptureOut([&] { menu(ID_RECENT_FIRST + 3); });
    EXPECT_EQ(frame()->openedPath, wxString::FromUTF8(paths[5].c_str()));
    EXPECT_EQ(list()->GetItemCount(), 1);
    EXPECT_EQ(recentLabels().front(), "&1 " + paths[5]);
    std::string bad = dir.file("bad.vsk");
    std::ofstream(bad) << "not an archive";
    BoxSeen box;
    CaptureOut([&] { wxTEST_DIALOG(frame()->OpenArchive(wxString::FromUTF8(bad.c_str())), ExpectBox(wxOK, &box)); });
    EXPECT_EQ(recentLabels().front(), "&1 " + paths[5]);
}

TEST_F(RecentTest, AnArchiveThatIsGoneIsTakenOffWithAMessage)
{
    std::string kept = archive("kept.vsk"), gone = archive("a&b.vsk");
    open(kept);
    open(gone);
    EXPECT_EQ(recentLabels(), (std::vector<std::string>{"&1 " + dir.file("a&&b.vsk"), "&2 " + kept}));
    unlink(gone.c_str());
    BoxSeen box;
    std::string said = CaptureOut([&] { wxTEST_DIALOG(menu(ID_RECENT_FIRST), ExpectBox(wxOK, &box)); });
    EXPECT_NE(box.message.find(wxString::FromUTF8(gone.c_str())), wxString::npos);
    EXPECT_EQ(recentLabels(), (std::vector<std::string>{"&1 " + kept}));
    EXPECT_EQ(said, "");  // nothing was opened
    EXPECT_EQ(list()->GetItemCount(), 1);
}

TEST_F(RecentTest, RememberedAcrossRunsInTheUsersConfiguration)
{
    // A first run of the real program opens an archive and is stopped.
    std::string path = archive("first.vsk");
    std::string home = dir.file("home");
    mkdir(home.c_str(), 0755);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = ::open("/dev/null", O_WRONLY);
        dup2(fd, 1);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        // Its log is its own too, not the one of the window the tests run in.
        unsetenv("XDG_STATE_HOME");
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        execl(VEZARAZOZ_BINARY, VEZARAZOZ_BINARY, path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string config = home + "/.config/vezarazoz/vezarazoz.conf";
    bool saved = false;
    for (int i = 0; i < 100 && !saved; ++i) {
        usleep(100 * 1000);
        saved = ReadText(config).find(path) != std::string::npos;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(saved) << ReadText(config);

    // The next run finds it in the same file.
    wxFileConfig next("vezarazoz", wxEmptyString, wxString::FromUTF8(config.c_str()), wxEmptyString,
                      wxCONFIG_USE_LOCAL_FILE);
    RecentArchives recent(nullptr, ID_EXIT, ID_RECENT_FIRST, [&] { return static_cast<wxConfigBase*>(&next); });
    ASSERT_EQ(recent.Count(), 1u);
    EXPECT_EQ(recent.Path(0), wxString::FromUTF8(path.c_str()));
}
