// SPDX-License-Identifier: GPL-2.0-or-later
// Mapping whole files and finding them whatever their letter case.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <csignal>

#include <dirent.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "support/mappedreads.h"
#include "support/memmapper.h"
#include "testutil.h"

namespace {

class MemMapperTest : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log{dir.file("log.html")};

    void write(const std::string& name, const std::string& content)
    {
        ASSERT_TRUE(WriteBytesTo(dir.file(name), content));
    }
    static bool WriteBytesTo(const std::string& path, const std::string& content)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        std::fwrite(content.data(), 1, content.size(), f);
        return std::fclose(f) == 0;
    }
    // The content of an opened file, read through its handle.
    static std::string contentOf(ZRFILE f)
    {
        char buf[64] = {};
        ssize_t n = pread(f.fileHandle, buf, sizeof buf - 1, 0);
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }
};

int OpenDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

TEST_F(MemMapperTest, MissingFileGivesInvalidHandleAndNoLog)
{
    ZRFILE f = openCI(wxString(dir.file("nothing.vsk")));
    EXPECT_EQ(f.fileHandle, -1);
    EXPECT_EQ(f.mappingHandle, 0);
    EXPECT_EQ(log.text(), "");
}

TEST_F(MemMapperTest, OpensNamesThatDifferOnlyInLetterCase)
{
    ASSERT_EQ(mkdir(dir.file("Data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("Data/Sub").c_str(), 0755), 0);
    write("Data/Sub/Core.Vsk", "core");
    // Several names match: exact wins, otherwise the smallest in byte order.
    write("Data/Sub/core.vsk", "lower");
    write("Data/Sub/CORE.VSK", "upper");
    // A file named like the folder must not be taken for a folder on the way.
    write("DATA", "not a folder");

    struct Case {
        const char* request;
        const char* content;
    } cases[] = {
        {"Data/Sub/Core.Vsk", "core"},
        {"Data/Sub/core.vsk", "lower"},
        {"data/sub/cOrE.vSk", "upper"},
        {"DATA/SUB/Core.vsk", "upper"},
        {"data/SUB/../Sub/core.VSK", "upper"},
    };
    for (const Case& c : cases) {
        ZRFILE f = openCI(wxString(dir.file(c.request)));
        ASSERT_NE(f.fileHandle, -1) << c.request;
        EXPECT_EQ(f.mappingHandle, 0);
        EXPECT_EQ(contentOf(f), c.content) << c.request;
        EXPECT_EQ(zrclose(f), 0);
    }
    EXPECT_EQ(openCI(wxString(dir.file("data/sub/core.vsk2"))).fileHandle, -1);
    EXPECT_EQ(openCI(wxString(dir.file("data/nosub/core.vsk"))).fileHandle, -1);

    // A relative name resolves from the current folder.
    ScopedCwd cwd(dir.path());
    ZRFILE rel = openCI(wxString("data/sub/CORE.vsk"));
    ASSERT_NE(rel.fileHandle, -1);
    EXPECT_EQ(contentOf(rel), "upper");
    zrclose(rel);
}

TEST_F(MemMapperTest, MapsWholeFileReadOnlyAndReleases)
{
    std::string content = "RA3!Vesk";
    content += std::string(10000, 'q');
    content += "end";
    write("a.vsk", content);
    int before = OpenDescriptors();

    ZRFILE f = openCI(wxString(dir.file("a.vsk")));
    ASSERT_NE(f.fileHandle, -1);
    uint32_t size = getFilesize(f);
    EXPECT_EQ(size, content.size());
    unsigned untouched = 12345;
    void* view = memmap(f, &untouched);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(untouched, 12345u);
    EXPECT_NE(f.mappingHandle, 0);
    EXPECT_EQ(std::memcmp(view, content.data(), content.size()), 0);

    EXPECT_EQ(unmemmap(view, size, f), 0);
    EXPECT_EQ(zrclose(f), 0);
    EXPECT_EQ(OpenDescriptors(), before);
    // Closing what is already closed fails quietly.
    EXPECT_EQ(zrclose(f), -1);
    EXPECT_EQ(log.text(), "");
}

// A file shortened under its mapping fails every guarded read past the cut, one after
// another on the same thread, and the thread's signal mask is left as it was: a SIGBUS
// left blocked would end the process at the next one. Reads before the cut still work.
TEST_F(MemMapperTest, GuardedReadsPastAShortenedEndFailOneAfterAnother)
{
    const long page = sysconf(_SC_PAGESIZE);
    write("a.vsk", std::string(size_t(page) * 4, 'x'));
    ZRFILE f = openCI(wxString(dir.file("a.vsk")));
    ASSERT_NE(f.fileHandle, -1);
    void* view = memmap(f, nullptr);
    ASSERT_NE(view, nullptr);
    const volatile char* bytes = static_cast<const char*>(view);
    ASSERT_EQ(truncate(dir.file("a.vsk").c_str(), page), 0);

    sigset_t before, after;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &before), 0);
    for (long at : {page * 2, page * 3, page * 2}) {
        SCOPED_TRACE(at);
        char seen = 0;
        EXPECT_FALSE(GuardMappedReads([&] { seen = bytes[at]; }));
        EXPECT_EQ(seen, 0);
        EXPECT_TRUE(GuardMappedReads([&] { seen = bytes[page - 1]; }));
        EXPECT_EQ(seen, 'x');
    }
    // Nested: the inner guard takes the fault, the outer one goes on.
    bool inner = true;
    EXPECT_TRUE(GuardMappedReads([&] { inner = GuardMappedReads([&] { (void)bytes[page * 2]; }); }));
    EXPECT_FALSE(inner);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &after), 0);
    EXPECT_EQ(sigismember(&after, SIGBUS), sigismember(&before, SIGBUS));
    EXPECT_EQ(sigismember(&after, SIGBUS), 0);
    EXPECT_EQ(unmemmap(view, unsigned(page) * 4, f), 0);
    EXPECT_EQ(zrclose(f), 0);
}

TEST_F(MemMapperTest, EmptyFileCannotBeMapped)
{
    write("empty.vsk", "");
    ZRFILE f = openCI(wxString(dir.file("empty.vsk")));
    ASSERT_NE(f.fileHandle, -1);
    EXPECT_EQ(getFilesize(f), 0u);
    EXPECT_EQ(memmap(f, nullptr), nullptr);
    EXPECT_EQ(f.mappingHandle, 0);
    EXPECT_EQ(log.text(), "CreateFileMapping() failed! " + std::to_string(EINVAL) + "<br>\n<br>\n");
    EXPECT_EQ(zrclose(f), 0);
}

TEST_F(MemMapperTest, FailedViewLeavesNoMappingOpen)
{
    // A folder opens for reading and has a size on most file systems, but cannot be mapped.
    std::string folder = dir.file("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ZRFILE f = openCI(wxString(folder));
    ASSERT_NE(f.fileHandle, -1);
    if (getFilesize(f) == 0) {
        zrclose(f);
        GTEST_SKIP() << "folders have size 0 here";
    }
    int before = OpenDescriptors();
    EXPECT_EQ(memmap(f, nullptr), nullptr);
    EXPECT_EQ(f.mappingHandle, 0);
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(log.text(), "MapViewOfFile() failed! " + std::to_string(ENODEV) + "<br>\n<br>\n");
    EXPECT_EQ(zrclose(f), 0);
}

TEST_F(MemMapperTest, UnmapWithBadViewLogsBothSteps)
{
    write("a.vsk", std::string(100, 'a'));
    ZRFILE f = openCI(wxString(dir.file("a.vsk")));
    ASSERT_NE(f.fileHandle, -1);
    char local[16];
    // A view that is no mapping's start, and a record whose mapping was never made.
    EXPECT_EQ(unmemmap(local + 1, 100, f), 0);
    EXPECT_EQ(log.text(), "UnmapViewOfFile() failed! " + std::to_string(EINVAL) + "<br>\n<br>\n" +
                              "CloseHandle() failed! " + std::to_string(EBADF) + "<br>\n<br>\n");
    // The file itself is untouched by unmemmap.
    EXPECT_EQ(zrclose(f), 0);
}

} // namespace
