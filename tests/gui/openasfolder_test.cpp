// SPDX-License-Identifier: GPL-2.0-or-later
// File > Open as folder: the open archive mounted, shown, and unmounted again.
#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/openasfolder.h"
#include "gui_fixture.h"

namespace {

// A path counts as a mount point when it and its parent lie on different devices; if either stat
// fails, as for a removed folder, the answer is false.
bool IsMountPoint(const std::string& path)
{
    struct stat here, parent;
    return ::stat(path.c_str(), &here) == 0 && ::stat((path + "/..").c_str(), &parent) == 0 &&
           here.st_dev != parent.st_dev;
}

// The command is pointed at the test's vesk binary, and shown folders are collected in `shown`
// instead of being opened; TearDown unmounts what is left and restores the device path and hook
// for later tests.
class OpenAsFolderTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        openasfolder::veskProgram = VESK_BINARY;
        openasfolder::showFolder = [this](const wxString& folder) {
            shown.push_back(std::string(folder.utf8_str()));
        };
    }
    void TearDown() override
    {
        // Unmounting before the hooks are reset leaves no mount behind even when an assertion
        // ended the test early.
        openasfolder::UnmountAll();
        openasfolder::showFolder = nullptr;
        openasfolder::fuseDevice = "/dev/fuse";
        WindowTest::TearDown();
    }

    void needFuse()
    {
        if (::access("/dev/fuse", R_OK | W_OK) == 0)
            return;
        std::string why = std::string("/dev/fuse cannot be used here: ") + std::strerror(errno);
        // With CI set, an unusable /dev/fuse is a failure rather than a skip, so the mount test
        // cannot pass there without running.
        if (std::getenv("CI"))
            FAIL() << why << "; the mount tests must run in CI";
        GTEST_SKIP() << why;
    }

    std::vector<std::string> shown;
};

TEST_F(OpenAsFolderTest, MountsTheOpenArchiveShowsItAndUnmountsItAtTheEnd)
{
    needFuse();
    // FAIL and GTEST_SKIP inside needFuse return only from needFuse, so the test has to stop here
    // itself.
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_NE(frame()->fileMenu->FindItem(ID_OPEN_AS_FOLDER), nullptr);
    // FindChildItem stores each item's position in the menu; Open as folder must come right after
    // Extract to.
    size_t extractTo = 0, here = 0;
    frame()->fileMenu->FindChildItem(ID_EXTRACT_TO, &extractTo);
    frame()->fileMenu->FindChildItem(ID_OPEN_AS_FOLDER, &here);
    EXPECT_EQ(here, extractTo + 1);

    open(writeArchive("folder.vsk", {Entry("NOTE.TXT", "words", STORED_CODE_ZLIB), Entry("A.WAV", "riff")}));
    menu(ID_OPEN_AS_FOLDER);
    ASSERT_EQ(shown.size(), 1u);
    std::string folder = shown[0];
    EXPECT_TRUE(IsMountPoint(folder)) << folder;
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(ReadText(folder + "/NOTE.TXT"), "words");
    // Only where XDG_RUNTIME_DIR is set and non-empty must the mount folder start with it.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        EXPECT_EQ(folder.rfind(std::string(runtime) + "/", 0), 0u) << folder;
    }

    // Asked again, the same folder is shown again.
    menu(ID_OPEN_AS_FOLDER);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], folder);

    openasfolder::UnmountAll();
    // After UnmountAll the folder is neither mounted nor left on disk.
    EXPECT_FALSE(IsMountPoint(folder));
    EXPECT_FALSE(FileExists(folder));
}

TEST_F(OpenAsFolderTest, SaysWhyWhenNothingCanBeMounted)
{
    // The window is shared by the tests; as far as the command can tell, an archive
    // that was never opened and one forgotten are the same.
    manager()->openedPath.clear();
    BoxSeen box;
    wxTEST_DIALOG(menu(ID_OPEN_AS_FOLDER), ExpectBox(wxOK, &box));
    EXPECT_NE(box.message.find("Open an archive first"), wxString::npos) << box.message;

    open(writeArchive("nofuse.vsk", {Entry("NOTE.TXT", "words")}));
    // A device path that does not exist makes the command report FUSE missing, with the system's
    // error text.
    openasfolder::fuseDevice = wxString::FromUTF8(dir.file("no-fuse").c_str());
    wxTEST_DIALOG(menu(ID_OPEN_AS_FOLDER), ExpectBox(wxOK, &box));
    EXPECT_NE(box.message.find("FUSE is not available here"), wxString::npos) << box.message;
    EXPECT_NE(box.message.find("No such file or directory"), wxString::npos) << box.message;

    // vesk itself refuses: its reason is shown.
    openasfolder::fuseDevice = "/dev/null";
    // /dev/null passes as the device, so the failure now comes from the missing vesk program,
    // whose path must appear in the message.
    openasfolder::veskProgram = wxString::FromUTF8(dir.file("no-vesk").c_str());
    wxTEST_DIALOG(menu(ID_OPEN_AS_FOLDER), ExpectBox(wxOK, &box));
    EXPECT_NE(box.message.find("no-vesk"), wxString::npos) << box.message;
    // None of the three failures showed a folder.
    EXPECT_TRUE(shown.empty());
}

} // namespace
