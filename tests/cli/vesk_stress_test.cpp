// SPDX-License-Identifier: GPL-2.0-or-later
// vesk under conditions that come from outside: a full disk, an archive cut short by
// another program while vesk reads it.
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/core/archive_fixtures.h"
#include "tests/core/testutil.h"

namespace {

struct Finished {
    int status = -1;
    std::string err;
};

// Runs vesk with standard error into a file; `during` runs meanwhile.
Finished RunVesk(const TempDir& dir, const std::vector<std::string>& args, const std::function<void()>& during = nullptr)
{
    std::string errPath = dir.file(".err");
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>("vesk")};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(VESK_BINARY, argv.data());
        _exit(127);
    }
    if (during)
        during();
    int status = 0;
    waitpid(pid, &status, 0);
    Finished f;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    f.err = ReadText(errPath);
    return f;
}

size_t Lines(const std::string& text)
{
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

TEST(VeskStress, FullDiskStopsTheRunWithOneMessage)
{
    TempDir dir;
    VskWriter w;
    std::vector<VskEntryPlan> entries;
    for (int i = 0; i < 2000; ++i)
        entries.push_back(Entry("F" + std::to_string(10000 + i) + ".TXT", std::string(300, 'x')));
    w.addDirectory(Directory(entries));
    ASSERT_TRUE(w.writeFile(dir.file("full.vsk")));
    std::string out = dir.file("out");
    mkdir(out.c_str(), 0755);
    // Every write to this one output says the disk is full.
    ASSERT_EQ(symlink("/dev/full", (out + "/F10010.TXT").c_str()), 0);

    Finished f = RunVesk(dir, {"extract", "-q", "-o", out, dir.file("full.vsk")});
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("F10010.TXT: the output file cannot be written: No space left on device\n"),
              std::string::npos) << f.err;
    EXPECT_NE(f.err.find("entries: the output file cannot be written: No space left on device\n"),
              std::string::npos) << f.err;
    EXPECT_EQ(Lines(f.err), 2u) << f.err;
    EXPECT_LT(FilesIn(out).size(), entries.size());
}

// The archive is cut while vesk waits to open the FIFO that stands for one output: the
// rows past the cut fail with a clear reason, nothing half written is left, and the run
// ends with its usual summary and status.
TEST(VeskStress, ArchiveCutShortUnderTheRunFailsTheRestClearly)
{
    TempDir dir;
    const size_t kEntry = 256 * 1024;
    VskWriter w;
    std::vector<VskEntryPlan> entries;
    for (int i = 0; i < 8; ++i)
        entries.push_back(Entry("E" + std::to_string(i) + ".BIN", std::string(kEntry, char('a' + i))));
    w.addDirectory(Directory(entries));
    std::string archive = dir.file("cut.vsk");
    ASSERT_TRUE(w.writeFile(archive));
    std::string out = dir.file("out");
    mkdir(out.c_str(), 0755);
    ASSERT_EQ(mkfifo((out + "/E3.BIN").c_str(), 0644), 0);

    Finished f = RunVesk(dir, {"extract", "-q", "-j", "1", "-o", out, archive}, [&] {
        int fifo = open((out + "/E3.BIN").c_str(), O_RDONLY);
        ASSERT_EQ(truncate(archive.c_str(), off_t(2 * kEntry)), 0);
        char sink[65536];
        while (fifo >= 0 && read(fifo, sink, sizeof sink) > 0) {
        }
        close(fifo);
    });
    EXPECT_EQ(f.status, 1) << f.err;
    for (int i = 3; i < 8; ++i)
        EXPECT_NE(f.err.find("E" + std::to_string(i) + ".BIN: the archive changed while it was being read\n"),
                  std::string::npos) << f.err;
    EXPECT_NE(f.err.find("5 of 8 entries failed\n"), std::string::npos) << f.err;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ReadAll(out + "/E" + std::to_string(i) + ".BIN"), entries[size_t(i)].content);
    for (int i = 4; i < 8; ++i)
        EXPECT_FALSE(FileExists(out + "/E" + std::to_string(i) + ".BIN")) << i;
}

} // namespace
