// SPDX-License-Identifier: GPL-2.0-or-later
// vesk mount through the kernel: files as extraction writes them, errors as EIO, clean ends.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/core/archive_fixtures.h"
#include "tests/core/testutil.h"

namespace {

std::vector<unsigned char> Picture(uint16_t width, uint16_t height)
{
    // Each pixel value is derived from its row and column and wraps to 16 bits, so every pixel
    // differs from its neighbours; row 2, column 3 gives 2*1500 + 3*77 = 3231.
    return MakeGameBitmap(width, height, [](unsigned r, unsigned c) { return uint16_t(r * 1500 + c * 77); });
}

VskEntryPlan Plan(const std::string& name, std::vector<unsigned char> content, uint32_t code = STORED_CODE_NONE)
{
    return {name, std::move(content), code};
}

// A folder is taken as mounted when it lies on a different device than its parent folder, which is
// what a FUSE mount gives it.
bool IsMountPoint(const std::string& path)
{
    struct stat here, parent;
    return ::stat(path.c_str(), &here) == 0 && ::stat((path + "/..").c_str(), &parent) == 0 &&
           here.st_dev != parent.st_dev;
}

bool Listed(const std::string& path)
{
    std::string mounts = ReadText("/proc/self/mounts");
    // The fields of a line in /proc/self/mounts are separated by spaces, and the mount point is
    // the second one, so searching for the path with a space on each side matches it as a whole
    // field rather than as a prefix of a longer path.
    return mounts.find(" " + path + " ") != std::string::npos;
}

// The whole file as read through the mount, or the errno of the read that failed.
int ReadThrough(const std::string& path, std::vector<unsigned char>& out, size_t piece = 1 << 16)
{
    // The output is cleared first, so after a failed read it holds only the bytes read before the
    // failure.
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return errno;
    std::vector<unsigned char> buf(piece);
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            // errno is saved before close, which may overwrite it.
            int e = errno;
            ::close(fd);
            return e;
        }
        if (n == 0)
            break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    ::close(fd);
    return 0;
}

class MountTest : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override
    {
        // Without read and write access to /dev/fuse no mount can be made, so the test is skipped;
        // where CI is set in the environment it fails instead. FAIL returns from SetUp, so the
        // skip is not reached then.
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            std::string why = std::string("/dev/fuse cannot be used here: ") + std::strerror(errno);
            if (std::getenv("CI"))
                FAIL() << why << "; the mount tests must run in CI";
            GTEST_SKIP() << why;
        }
    }

    void TearDown() override
    {
        // Children still running are killed first. Each folder that was ever mounted and is still
        // listed is then unmounted, falling back to a lazy umount when fusermount3 fails, so that
        // no later test finds a stale mount.
        for (pid_t p : running)
            stop(p, SIGKILL);
        for (const std::string& m : mounted) {
            if (Listed(m))
                std::system(("fusermount3 -u '" + m + "' 2>/dev/null || umount -l '" + m + "'").c_str());
        }
    }

    std::string write(const VskWriter& w, const std::string& name, VskLayout* layout = nullptr)
    {
        std::string path = dir.file(name);
        // EXPECT rather than ASSERT, so the path is still returned and the test goes on to fail at
        // the mount.
        EXPECT_TRUE(w.writeFile(path, layout));
        return path;
    }

    std::string folder(const std::string& name)
    {
        std::string path = dir.file(name);
        ::mkdir(path.c_str(), 0755);
        return path;
    }

    // `vesk mount -f ARGS ARCHIVE MOUNTPOINT` as a child process, its standard error in
    // mount.err; back once the folder is mounted (or the child has ended: -1). `relative`:
    // run in the test's folder, naming both by their names there.
    pid_t mount(const std::vector<std::string>& args, const std::string& archive, const std::string& at,
                bool relative = false)
    {
        std::string errPath = dir.file("mount.err");
        // In the child, standard error goes to mount.err, truncated each time. Exit code 126 means
        // chdir failed and 127 means execv failed; the parent sees either as a child that ended
        // before mounting.
        pid_t child = fork();
        if (child == 0) {
            int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            std::vector<std::string> all = {VESK_BINARY, "mount", "-f"};
            all.insert(all.end(), args.begin(), args.end());
            // With `relative`, each path is cut to the part after its last slash and used from the
            // test's folder.
            auto name = [&](const std::string& path) { return relative ? path.substr(path.rfind('/') + 1) : path; };
            if (relative && chdir(dir.path().c_str()) != 0)
                _exit(126);
            all.push_back(name(archive));
            all.push_back(name(at));
            // The pointers point into `all`, which lives until execv replaces the process.
            std::vector<char*> argv;
            for (std::string& s : all)
                argv.push_back(&s[0]);
            argv.push_back(nullptr);
            execv(VESK_BINARY, argv.data());
            _exit(127);
        }
        // The folder is recorded before the wait, so TearDown unmounts it even if this call gives
        // up.
        mounted.push_back(at);
        // Polls for up to 500 x 20 ms = 10 seconds. Only a folder that is both listed and on its
        // own device counts as mounted; a child that exits first gives -1, and one still not
        // mounted by the end is killed.
        for (int i = 0; i < 500; ++i) {
            if (Listed(at) && IsMountPoint(at)) {
                running.push_back(child);
                return child;
            }
            int raw;
            if (waitpid(child, &raw, WNOHANG) == child)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
    }

    // Signals the mount and waits for it: its exit status, or -1 when it did not exit.
    int stop(pid_t child, int signal = SIGTERM)
    {
        // The child is dropped from `running` first, so TearDown will not signal it again.
        running.erase(std::remove(running.begin(), running.end(), child), running.end());
        ::kill(child, signal);
        // Waits up to 10 seconds. Death by a signal also gives -1, so a test expecting 0 sees a
        // mount that did not end by exiting.
        for (int i = 0; i < 500; ++i) {
            int raw;
            if (waitpid(child, &raw, WNOHANG) == child)
                return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
    }

    int vesk(const std::string& args)
    {
        // Runs through the shell; standard output is discarded, and standard error replaces
        // vesk.err on each call.
        std::string cmd = std::string("'") + VESK_BINARY + "' " + args + " >/dev/null 2>" + dir.file("vesk.err");
        int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // Stored, LZO, zlib and unknown entries, game bitmaps in each, an empty file, a picture
    // that cannot be converted, and an entry whose data lies in another archive file.
    std::string mixedArchive()
    {
        VskWriter w;
        w.addDirectory(Directory({
            Plan("S.TXT", NoiseBytes(70000, 1)),
            Plan("L.TXT", NoiseBytes(90000, 2), STORED_CODE_LZO),
            Plan("Z.TXT", std::vector<unsigned char>(300000, 'z'), STORED_CODE_ZLIB),
            Plan("U.DAT", NoiseBytes(77, 3), STORED_CODE_UNKNOWN),
            Plan("EMPTY.TXT", {}),
            Plan("P.BMP", Picture(7, 5)),
            Plan("PL.BMP", Picture(130, 33), STORED_CODE_LZO),
            Plan("PZ.BMP", Picture(64, 64), STORED_CODE_ZLIB),
            Plan("BAD.BMP", {'B', 'M'}),
            Plan("noext", NoiseBytes(10, 4)),
        }));
        // This directory's entry has no data in mixed.vsk; `dataHere = false` points it at the
        // named archive file. other.vsk is written beside it with the same FAR.TXT content.
        VskDirectoryPlan far = Directory({Plan("FAR.TXT", NoiseBytes(5000, 5), STORED_CODE_ZLIB)}, "OTHER.VSK");
        far.dataHere = false;
        w.addDirectory(far);
        VskWriter other;
        other.addDirectory(Directory({Plan("FAR.TXT", NoiseBytes(5000, 5), STORED_CODE_ZLIB)}));
        write(other, "other.vsk");
        return write(w, "mixed.vsk");
    }

    std::vector<pid_t> running;
    std::vector<std::string> mounted;
};

TEST_F(MountTest, EveryFileIsWhatExtractionWritesAndStatesItsLengthFirst)
{
    std::string archive = mixedArchive();
    // Each mount option is paired with the extraction options that should give the same files;
    // --raw matches extraction with neither decompression nor conversion.
    struct Case {
        const char* mountArgs;
        const char* extractArgs;
    } cases[] = {
        {"", ""},
        {"--format png", "--format png"},
        {"--full-range", "--full-range"},
        {"--format png --full-range", "--format png --full-range"},
        {"--raw", "--no-decompress --no-convert"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mountArgs);
        std::string out = dir.file("out" + std::to_string(n));
        std::string at = folder("mnt" + std::to_string(n++));
        // BAD.BMP cannot be converted: extraction keeps its bytes and says so.
        vesk(std::string("extract ") + c.extractArgs + " -q -o '" + out + "' '" + archive + "'");
        std::vector<std::string> args;
        std::string words = c.mountArgs;
        // Splits on single spaces and skips empty pieces, so "" gives no arguments and "--format
        // png" gives two.
        for (size_t p = 0; p < words.size();) {
            size_t space = words.find(' ', p);
            if (space == std::string::npos)
                space = words.size();
            if (space > p)
                args.push_back(words.substr(p, space - p));
            p = space + 1;
        }
        pid_t child = mount(args, archive, at);
        ASSERT_GT(child, 0) << ReadText(dir.file("mount.err"));

        // The mount must list exactly the names extraction wrote. Every file is stat'ed before any
        // is read, and the length read later must match that stat, so the length is right before
        // the file has been decoded.
        std::set<std::string> names = FilesIn(at);
        EXPECT_EQ(names, FilesIn(out));
        std::map<std::string, off_t> sizes;
        for (const std::string& name : names) {
            struct stat st;
            ASSERT_EQ(::stat((at + "/" + name).c_str(), &st), 0) << name;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
            sizes[name] = st.st_size;
        }
        for (const std::string& name : names) {
            std::vector<unsigned char> got;
            ASSERT_EQ(ReadThrough(at + "/" + name, got), 0) << name;
            EXPECT_TRUE(got == ReadAll(out + "/" + name)) << name;
            EXPECT_EQ(sizes[name], off_t(got.size())) << name;
        }
        EXPECT_EQ(stop(child), 0);
        EXPECT_FALSE(Listed(at));
    }
}

TEST_F(MountTest, SmallPiecesReadTheSameBytesAsOneRead)
{
    VskWriter w;
    w.addDirectory(Directory({Plan("Z.TXT", NoiseBytes(1 << 20, 9), STORED_CODE_ZLIB),
                              Plan("S.TXT", NoiseBytes(300000, 8)), Plan("P.BMP", Picture(300, 200), STORED_CODE_LZO)}));
    std::string archive = write(w, "pieces.vsk");
    std::string at = folder("mnt");
    // A cache smaller than one entry still keeps that entry while it is read.
    pid_t child = mount({"--cache-size", "64K"}, archive, at);
    ASSERT_GT(child, 0) << ReadText(dir.file("mount.err"));
    for (const char* name : {"Z.TXT", "S.TXT", "P.BMP"}) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> whole, pieces;
        ASSERT_EQ(ReadThrough(at + "/" + name, pieces, 4096), 0);
        std::string copy = dir.file(std::string("copy-") + name);
        // cp reads with its own request sizes, which gives the reference bytes to compare the
        // 4096-byte pieces against.
        ASSERT_EQ(std::system(("cp '" + at + "/" + name + "' '" + copy + "'").c_str()), 0);
        whole = ReadAll(copy);
        EXPECT_EQ(pieces.size(), whole.size());
        EXPECT_TRUE(pieces == whole);
        // Reads from any offset, past the end included.
        int fd = ::open((at + "/" + name).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        unsigned char b[100];
        // The offsets cover the start, the middle, the last 50 bytes (50 expected), exactly the
        // end (0 expected) and past the end (0 expected). std::min keeps the compared pointer
        // inside the buffer when nothing is expected.
        for (size_t off : {size_t(0), size_t(12345), whole.size() - 50, whole.size(), whole.size() + 999}) {
            ssize_t got = ::pread(fd, b, sizeof b, off_t(off));
            size_t want = off < whole.size() ? std::min<size_t>(100, whole.size() - off) : 0;
            ASSERT_EQ(got, ssize_t(want)) << off;
            EXPECT_EQ(std::memcmp(b, whole.data() + std::min(off, whole.size()), want), 0) << off;
        }
        ::close(fd);
    }
    EXPECT_EQ(stop(child), 0);
}

// Copying the folder: files read whole in listing order, the next ones decoded ahead
// meanwhile, with a cache that holds only a few of them. Each is read again once the
// kernel has dropped its pages, which asks the mount for it a second time.
TEST_F(MountTest, FilesReadInListingOrderWithASmallCacheAreExtractionsBytesEveryTime)
{
    std::vector<VskEntryPlan> plans;
    // Compression codes rotate zlib, LZO, stored by index, so every size range meets every code.
    const uint32_t codes[] = {STORED_CODE_ZLIB, STORED_CODE_LZO, STORED_CODE_NONE};
    for (int i = 0; i < 60; ++i) {
        // Mostly small enough to be decoded ahead, now and then too large for that.
        size_t size = i % 7 == 3 ? 20000 : 500 + size_t(i) * 37;
        std::vector<unsigned char> content = NoiseBytes(size, unsigned(i) + 100);
        // The first half is a single letter, so the compressed entries actually shrink.
        std::fill(content.begin(), content.begin() + long(size / 2), static_cast<unsigned char>('a' + i % 26));
        plans.push_back(Plan("F" + std::to_string(i) + ".TXT", content, codes[i % 3]));
    }
    plans.push_back(Plan("PZ.BMP", Picture(40, 30), STORED_CODE_ZLIB));
    plans.push_back(Plan("PL.BMP", Picture(33, 17), STORED_CODE_LZO));
    VskWriter w;
    w.addDirectory(Directory(plans));
    std::string archive = write(w, "many.vsk");
    std::string out = dir.file("out");
    ASSERT_EQ(vesk("extract -q -o '" + out + "' '" + archive + "'"), 0);
    std::string at = folder("mnt");
    pid_t child = mount({"--cache-size", "16K"}, archive, at);
    ASSERT_GT(child, 0) << ReadText(dir.file("mount.err"));

    std::vector<std::string> listed;
    DIR* d = opendir(at.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            listed.push_back(e->d_name);
    }
    closedir(d);
    // 60 text files plus the two pictures make 62.
    ASSERT_EQ(listed.size(), plans.size());
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& name : listed) {
            SCOPED_TRACE(name + " pass " + std::to_string(pass));
            std::vector<unsigned char> got;
            // The first pass reads in listing order with 64 KiB reads; the second, after the
            // reverse below, reads backwards with 4096-byte reads.
            ASSERT_EQ(ReadThrough(at + "/" + name, got, pass ? 4096 : 1 << 16), 0);
            EXPECT_TRUE(got == ReadAll(out + "/" + name));
            int fd = ::open((at + "/" + name).c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            // Dropping the file's pages from the kernel's cache makes the next read go to the
            // mount again rather than being served from memory.
            EXPECT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
            ::close(fd);
        }
        std::reverse(listed.begin(), listed.end());
    }
    EXPECT_EQ(stop(child), 0);
}

// Whether the kernel holds every page of `path` in its cache, without reading it.
bool AllPagesCached(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st;
    // An empty file returns false without mapping, since a mapping of length zero cannot be made.
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // Mapping the file and asking mincore reports residency without reading, so the check itself
    // does not make the mount produce the file. The mapping outlives the closed descriptor.
    void* view = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED)
        return false;
    long page = sysconf(_SC_PAGESIZE);
    // One status byte per page, rounded up: 9000 bytes with 4096-byte pages give 3. The low bit of
    // each byte marks a page in memory.
    std::vector<unsigned char> resident((size_t(st.st_size) + size_t(page) - 1) / size_t(page));
    bool all = ::mincore(view, size_t(st.st_size), resident.data()) == 0 &&
               std::all_of(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
    ::munmap(view, size_t(st.st_size));
    return all;
}

// A program copying the folder finds the files after the one it reads already in the
// kernel's cache, put there by the mount: the bytes extraction writes, at the stated
// length. An entry that cannot be decoded is not put there; reading it asks the mount,
// which answers EIO and logs why.
TEST_F(MountTest, FilesAfterOneReadAreInTheKernelsCacheBeforeTheyAreAskedFor)
{
    VskWriter w;
    w.addDirectory(Directory({Plan("A.TXT", NoiseBytes(9000, 1), STORED_CODE_ZLIB),
                              Plan("B.TXT", NoiseBytes(30000, 2), STORED_CODE_ZLIB),
                              Plan("C.TXT", NoiseBytes(20000, 3), STORED_CODE_ZLIB),
                              Plan("D.DAT", NoiseBytes(12345, 4)), Plan("E.BMP", Picture(70, 50), STORED_CODE_LZO),
                              Plan("F.TXT", NoiseBytes(5000, 6), STORED_CODE_LZO)}));
    VskLayout layout;
    std::vector<unsigned char> bytes = w.build(&layout);
    // The third entry is C.TXT. Its data is flipped from the middle up to 4 bytes before the end,
    // so it cannot be decoded while the other entries are untouched.
    const auto& c = layout.directories[0].entries[2];
    for (uint32_t i = c.size / 2; i < c.size - 4; ++i)
        bytes[c.dataPos + i] ^= 0x5a;
    std::string archive = dir.file("ahead.vsk");
    ASSERT_TRUE(WriteBytes(archive, bytes));
    std::string out = dir.file("out");
    // Extraction of this archive fails on C.TXT, so its status is not checked; the other files it
    // writes are the reference.
    vesk("extract -q -o '" + out + "' '" + archive + "'");
    std::string at = folder("mnt");
    std::string log = dir.file("log.html");
    pid_t child = mount({"--log", log}, archive, at);
    ASSERT_GT(child, 0) << ReadText(dir.file("mount.err"));

    // Listed as cp -r lists: the lengths are known from here on.
    std::map<std::string, off_t> stated;
    for (const std::string& name : FilesIn(at)) {
        struct stat st;
        ASSERT_EQ(::stat((at + "/" + name).c_str(), &st), 0) << name;
        stated[name] = st.st_size;
    }
    std::vector<unsigned char> got;
    // Reading A.TXT is what should lead the mount to put the entries after it in the kernel's
    // cache.
    ASSERT_EQ(ReadThrough(at + "/A.TXT", got), 0);
    EXPECT_TRUE(got == ReadAll(out + "/A.TXT"));
    // Handed over in listing order, so once E.BMP is there the others before it are done.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits up to 20 seconds for E.BMP, the last checked file, then checks the others at once,
    // relying on them being handed over in listing order.
    while (!AllPagesCached(at + "/E.BMP") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const char* name : {"B.TXT", "D.DAT", "E.BMP"})
        EXPECT_TRUE(AllPagesCached(at + "/" + name)) << name;
    // The damaged entry must not be cached; the read below then reaches the mount and gives EIO.
    EXPECT_FALSE(AllPagesCached(at + "/C.TXT"));

    for (const auto& file : stated) {
        SCOPED_TRACE(file.first);
        if (file.first == "C.TXT") {
            EXPECT_EQ(ReadThrough(at + "/C.TXT", got), EIO);
            continue;
        }
        ASSERT_EQ(ReadThrough(at + "/" + file.first, got), 0);
        EXPECT_TRUE(got == ReadAll(out + "/" + file.first));
        struct stat st;
        ASSERT_EQ(::stat((at + "/" + file.first).c_str(), &st), 0);
        EXPECT_EQ(st.st_size, file.second);
        EXPECT_EQ(off_t(got.size()), file.second);
    }
    EXPECT_EQ(stop(child), 0);
    // The log is read after the mount has stopped, once it has been written out.
    EXPECT_NE(ReadText(log).find("Unable to read C.TXT"), std::string::npos) << ReadText(log);
}

TEST_F(MountTest, DuplicateNamesAreNumberedAndNothingLeavesTheFolder)
{
    VskWriter w;
    w.addDirectory(Directory({Entry("A.TXT", "first"), Entry("A.TXT", "second"), Entry("A (2).TXT", "own"),
                              Entry("../ESCAPE.TXT", "a"), Entry("..", "b"), Entry("/ABS.TXT", "c"),
                              Entry("SUB\\..\\..\\WIN.TXT", "d"), Entry(".", "e"), Entry("T\tAB\x1b[2J", "f"),
                              Entry("caf\xc3\xa9\xff.WAV", "g"), Entry("", "h")}));
    std::string archive = write(w, "hostile.vsk");
    std::set<std::string> before = FilesIn(dir.path());
    std::string at = folder("mnt");
    pid_t child = mount({}, archive, at);
    ASSERT_GT(child, 0) << ReadText(dir.file("mount.err"));

    // The second A.TXT becomes "A (3).TXT" because another entry already owns "A (2).TXT".
    // Slashes, backslashes and control characters become underscores, and names that are empty,
    // "." or ".." or that start with a slash get a leading underscore. In the WAV name, each
    // stored byte is listed as one character in UTF-8, so the three high bytes turn into six.
    std::map<std::string, std::string> expected = {
        {"A.TXT", "first"}, {"A (3).TXT", "second"}, {"A (2).TXT", "own"}, {".._ESCAPE.TXT", "a"},
        {"_..", "b"}, {"_ABS.TXT", "c"}, {"SUB_.._.._WIN.TXT", "d"}, {"_.", "e"}, {"T_AB_[2J", "f"},
        {"caf\xc3\x83\xc2\xa9\xc3\xbf.WAV", "g"}, {"_", "h"},
    };
    std::set<std::string> names = FilesIn(at);
    EXPECT_EQ(names.size(), expected.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A name containing a slash would reach outside the mount folder; lstat also keeps any
        // link from being followed.
        EXPECT_EQ(name.find('/'), std::string::npos);
        struct stat st;
        ASSERT_EQ(::lstat((at + "/" + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        ASSERT_TRUE(expected.count(name));
        EXPECT_EQ(ReadText(at + "/" + name), expected[name]);
    }
    EXPECT_EQ(stop(child), 0);
    // Besides the mount folder and the error file, the test folder must be unchanged, so no name
    // made the mount write anywhere else.
    before.insert({"mnt", "mount.err"});
    EXPECT_EQ(FilesIn(dir.path()), before);
}

TEST_F(MountTest, TheFolderCannotBeWritten)
{
    VskWriter w;
    w.addDirectory(Directory({Entry("A.TXT", "words")}));
    std::string archive = write(w, "ro.vsk");
    std::string at = folder("mnt");
    pid_t child = mount({}, archive, at);
    ASSERT_GT(child, 0) << ReadText(dir.file("mount.err"));
    int fd = ::open((at + "/A.TXT").c_str(), O_WRONLY);
    EXPECT_LT(fd, 0);
    // errno is checked straight after the failed open, before any other call can change it.
    EXPECT_EQ(errno, EROFS);
    EXPECT_LT(::open((at + "/NEW.TXT").c_str(), O_WRONLY | O_CREAT, 0644), 0);
    EXPECT_NE(::unlink((at + "/A.TXT").c_str()), 0);
    EXPECT_NE(::mkdir((at + "/SUB").c_str(), 0755), 0);
    struct stat st;
    // A.TXT is a file, so nothing may be looked up beneath it.
    EXPECT_NE(::stat((at + "/A.TXT/x").c_str(), &st), 0);
    EXPECT_EQ(ReadText(at + "/A.TXT"), "words");
    EXPECT_EQ(stop(child), 0);
}

TEST_F(MountTest, DamagedAndMissingEntriesGiveEioWithTheReasonLogged)
{
    VskWriter w;
    w.addDirectory(Directory({Entry("GOOD.TXT", "fine"), Plan("BROKEN.TXT", NoiseBytes(20000, 1), STORED_CODE_ZLIB),
                              Plan("FAR.WAV", NoiseBytes(100, 2))}));
    // GONE.WAV's data is said to lie in OTHER.VSK, which this test never writes.
    VskDirectoryPlan gone = Directory({Entry("GONE.WAV", "lost")}, "OTHER.VSK");
    gone.dataHere = false;
    w.addDirectory(gone);
    VskLayout layout;
    std::vector<unsigned char> bytes = w.build(&layout);
    const auto& e = layout.directories[0].entries;
    // BROKEN.TXT gets the same damage as C.TXT above: half its data flipped, so zlib fails on it.
    for (uint32_t i = e[1].size / 2; i < e[1].size - 4; ++i)
        bytes[e[1].dataPos + i] ^= 0x5a;
    // FAR.WAV's record gets a data offset far past the end of the written archive.
    StoreU32(&bytes[e[2].recordPos + ENTRY_OFFSET_POS], 0x7ffffff0);
    ASSERT_TRUE(WriteBytes(dir.file("damaged.vsk"), bytes));
    std::string at = folder("mnt");
    std::string log = dir.file("log.html");
    pid_t child = mount({"--log", log}, dir.file("damaged.vsk"), at);
    ASSERT_GT(child, 0) << ReadText(dir.file("mount.err"));

    std::vector<unsigned char> got;
    EXPECT_EQ(ReadThrough(at + "/GOOD.TXT", got), 0);
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {
        {"BROKEN.TXT", "zlib"},
        {"FAR.WAV", "lies outside its archive file"},
        {"GONE.WAV", "the archive file OTHER.VSK cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadThrough(at + "/" + c.name, got), EIO);
    }
    EXPECT_EQ(stop(child), 0);
    std::string err = ReadText(dir.file("mount.err"));
    std::string logged = ReadText(log);
    for (const Case& c : cases) {
        std::string line = std::string(c.name) + ": ";
        // Each reason must appear after the "NAME: " line in mount.err, and the log must name the
        // file too.
        size_t at = err.find(line);
        ASSERT_NE(at, std::string::npos) << c.name << "\n" << err;
        EXPECT_NE(err.find(c.reason, at), std::string::npos) << err;
        EXPECT_NE(logged.find(std::string("Unable to read ") + c.name), std::string::npos) << logged;
    }
}

TEST_F(MountTest, ArchiveShortenedUnderTheMountGivesEioAndTheMountLives)
{
    VskWriter w;
    w.addDirectory(Directory({Entry("FIRST.TXT", "first"), Plan("BIG.DAT", NoiseBytes(2 << 20, 1)),
                              Plan("Z.TXT", NoiseBytes(1 << 20, 2), STORED_CODE_ZLIB),
                              Plan("P.BMP", Picture(500, 400), STORED_CODE_NONE)}));
    std::string archive = write(w, "shrink.vsk");
    std::string at = folder("mnt");
    pid_t child = mount({}, archive, at);
    ASSERT_GT(child, 0) << ReadText(dir.file("mount.err"));
    // FIRST.TXT is read before the archive is cut to 4096 bytes; the later check expects the same
    // text from it.
    ASSERT_EQ(ReadText(at + "/FIRST.TXT"), "first");
    ASSERT_EQ(::truncate(archive.c_str(), 4096), 0);
    std::vector<unsigned char> got;
    for (const char* name : {"BIG.DAT", "Z.TXT", "P.BMP"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadThrough(at + "/" + name, got), EIO);
    }
    // Still serving: what was read stays, the folder lists.
    EXPECT_EQ(ReadText(at + "/FIRST.TXT"), "first");
    EXPECT_EQ(FilesIn(at).size(), 4u);
    // 0 from a WNOHANG waitpid means the child is still running after the three failed reads.
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0);
    EXPECT_EQ(stop(child), 0);
    EXPECT_NE(ReadText(dir.file("mount.err")).find("the archive changed while it was being read"), std::string::npos) << ReadText(dir.file("mount.err"));
}

TEST_F(MountTest, SignalsAndUmountLeaveNoMountBehind)
{
    VskWriter w;
    w.addDirectory(Directory({Entry("A.TXT", "words")}));
    std::string archive = write(w, "sig.vsk");
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        std::string at = folder("mnt" + std::to_string(signal));
        // Named relative to the current folder, the folder is still unmounted by name.
        pid_t child = mount({}, archive, at, signal == SIGTERM);
        ASSERT_GT(child, 0) << ReadText(dir.file("mount.err"));
        // A reader holding a file open does not keep the mount alive.
        int fd = ::open((at + "/A.TXT").c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        // The descriptor stays open across the stop: the mount must still exit 0 and leave no
        // listed mount.
        EXPECT_EQ(stop(child, signal), 0);
        EXPECT_FALSE(Listed(at));
        if (fd >= 0)
            ::close(fd);
    }

    // In the background, until vesk umount.
    std::string at = folder("mntbg");
    // Recorded first so TearDown unmounts it if the checks below fail. Without -f, `vesk mount`
    // returns once the folder is mounted.
    mounted.push_back(at);
    ASSERT_EQ(vesk("mount '" + archive + "' '" + at + "'"), 0) << ReadText(dir.file("vesk.err"));
    EXPECT_TRUE(Listed(at));
    EXPECT_EQ(ReadText(at + "/A.TXT"), "words");
    EXPECT_EQ(vesk("umount '" + at + "'"), 0) << ReadText(dir.file("vesk.err"));
    EXPECT_FALSE(Listed(at));
}

TEST_F(MountTest, UsageErrorsAreToldAndMountNothing)
{
    VskWriter w;
    w.addDirectory(Directory({Entry("A.TXT", "words")}));
    std::string archive = write(w, "use.vsk");
    std::string at = folder("mnt");
    struct Case {
        std::string args;
        const char* message;
    } cases[] = {
        {"mount '" + archive + "'", ""},
        {"mount '" + archive + "' '" + dir.file("nowhere") + "'", "not a folder to mount on"},
        {"mount '" + dir.file("missing.vsk") + "' '" + at + "'", "cannot open"},
        {"mount --format gif '" + archive + "' '" + at + "'", "--format wants bmp or png"},
        {"mount --cache-size lots '" + archive + "' '" + at + "'", "--cache-size wants a number"},
        {"umount '" + at + "'", "cannot unmount"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_NE(vesk(c.args), 0);
        EXPECT_NE(ReadText(dir.file("vesk.err")).find(c.message), std::string::npos) << ReadText(dir.file("vesk.err"));
        // No case may leave the folder mounted, including those that fail only after the archive
        // is opened.
        EXPECT_FALSE(Listed(at));
    }
}

} // namespace
