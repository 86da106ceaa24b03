// SPDX-License-Identifier: GPL-2.0-or-later
// Where the window's files go: the XDG rules, the table kept in the current folder, and
// folders that cannot be used.
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/userfolders.h"
#include "tests/support/vskwriter.h"
#include "testutil.h"

namespace {

// Sets or unsets a variable for the life of the object.
class ScopedEnv {
public:
    // The old value is saved before the change so the destructor can put it back; a nullopt value
    // unsets the variable. The name pointer is kept, not copied, so it must outlive the object, as
    // the string literals here do.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name(name)
    {
        if (const char* old = std::getenv(name))
            saved = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        // A variable that was unset before is unset again rather than left set to an empty string.
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> saved;
};

} // namespace

TEST(UserFolders, XdgFolderFollowsTheBaseDirectoryRules)
{
    struct Case {
        const char* name;
        std::optional<std::string> value;
        std::optional<std::string> home;
        std::string want;
    };
    // Only an absolute value is taken as it is; an unset, empty or relative value falls back to
    // HOME joined with ".config", and a trailing slash on HOME is not doubled, so "/h/" gives
    // "/h/.config".
    const Case cases[] = {
        {"absolute value", std::string("/x/config"), std::string("/h"), "/x/config"},
        {"unset", std::nullopt, std::string("/h"), "/h/.config"},
        {"empty", std::string(""), std::string("/h"), "/h/.config"},
        {"relative value is ignored", std::string("config"), std::string("/h"), "/h/.config"},
        {"home with a trailing slash", std::nullopt, std::string("/h/"), "/h/.config"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both variables are set in each pass and restored in reverse order at its end, so every
        // case starts from the same outer environment.
        ScopedEnv var("XDG_CONFIG_HOME", c.value);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(XdgFolder("XDG_CONFIG_HOME", ".config"), c.want);
    }
}

TEST(UserFolders, PrepareFolderCreatesMissingStepsOrSaysWhyNot)
{
    TempDir dir;
    // PrepareFolder returns 0 or an errno value, and it creates each missing step a, a/b and
    // a/b/c; only the last folder's mode is checked below.
    EXPECT_EQ(PrepareFolder(dir.file("a/b/c")), 0);
    struct stat st;
    ASSERT_EQ(stat(dir.file("a/b/c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Preparing a folder that already exists succeeds again.
    EXPECT_EQ(PrepareFolder(dir.file("a/b/c")), 0) << "an existing folder";

    ASSERT_TRUE(WriteBytes(dir.file("file"), Bytes("x")));
    // A file in the way gives ENOTDIR whether it is the target itself or one of the steps to it.
    EXPECT_EQ(PrepareFolder(dir.file("file")), ENOTDIR);
    EXPECT_EQ(PrepareFolder(dir.file("file/sub")), ENOTDIR);
    // A relative path or an empty one is refused with EINVAL, before anything is created.
    EXPECT_EQ(PrepareFolder("relative/folder"), EINVAL);
    EXPECT_EQ(PrepareFolder(""), EINVAL);
}

TEST(UserFolders, FindUserFilesPlacesEachFileAndReportsUnusableFoldersInOneLine)
{
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.file("plain"), Bytes("x")));
    // The current folder is a fresh one, so only a table written into it is found beside the
    // archives, and HOME points into the temporary folder so the real home is never touched.
    mkdir(dir.file("cwd").c_str(), 0755);
    ScopedCwd cwd(dir.file("cwd"));
    ScopedEnv home("HOME", dir.file("home"));

    {
        ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
        ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
        // With both variables absolute, the table and the settings go under config/vezarazoz and
        // the log under state/vezarazoz, and the problems line stays empty.
        UserFiles files = FindUserFiles();
        EXPECT_EQ(files.viewerConfig, dir.file("config/vezarazoz/vezarazoz.cfg"));
        EXPECT_EQ(files.settings, dir.file("config/vezarazoz/vezarazoz.conf"));
        EXPECT_EQ(files.log, dir.file("state/vezarazoz/log.html"));
        EXPECT_EQ(files.problems, "");

        // A table beside the archives wins; the settings stay in the user's folder.
        ASSERT_TRUE(WriteBytes(dir.file("cwd/vezarazoz.cfg"), Bytes("TXT cat\n")));
        files = FindUserFiles();
        // The table found in the current folder is returned by its relative name, not by a full
        // path.
        EXPECT_EQ(files.viewerConfig, "vezarazoz.cfg");
        EXPECT_EQ(files.settings, dir.file("config/vezarazoz/vezarazoz.conf"));
        // It is removed so that the next block starts without it.
        unlink(dir.file("cwd/vezarazoz.cfg").c_str());
    }
    {
        // Both folders blocked: both named, in one line.
        ScopedEnv config("XDG_CONFIG_HOME", dir.file("plain/config"));
        ScopedEnv state("XDG_STATE_HOME", dir.file("plain/state"));
        // "plain" is a file, so making either folder fails with ENOTDIR; all three paths come back
        // empty, and both reasons are joined by "; " into one line.
        UserFiles files = FindUserFiles();
        EXPECT_EQ(files.viewerConfig, "");
        EXPECT_EQ(files.settings, "");
        EXPECT_EQ(files.log, "");
        EXPECT_EQ(files.problems, "vezarazoz: cannot use " + dir.file("plain/config/vezarazoz") +
                                      " (Not a directory): settings are not saved; cannot use " +
                                      dir.file("plain/state/vezarazoz") + " (Not a directory): running without a log");
    }
}
