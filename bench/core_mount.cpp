// SPDX-License-Identifier: GPL-2.0-or-later
// vesk mount against extraction and decoding: `cp -r` out of the mount of a 20,000-file,
// 490 MiB archive next to `vesk extract` of it; the first byte of a 64 MiB zlib entry
// through the mount next to decoding that entry alone; a 1 MiB entry read in 4 KiB
// pieces next to reading it whole. Each mount is fresh, so its cache starts empty.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "archive/veskmanager.h"
#include "engine/entrydecoder.h"
#include "engine/rowdecode.h"
#include "mount_util.h"

namespace {

namespace fs = std::filesystem;

const int kFiles = 20000;
const size_t kFileSize = 24 * 1024;   // about 490 MiB in all

// Seconds to open `path` and read it in pieces of `piece` bytes, `firstOnly`: one byte.
double TimedRead(const std::string& path, size_t piece, bool firstOnly = false)
{
    std::vector<char> buf(std::max<size_t>(piece, 1));
    double t0 = NowSeconds();
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    ssize_t n;
    size_t total = 0;
    while ((n = ::read(fd, buf.data(), firstOnly ? 1 : buf.size())) > 0) {
        total += size_t(n);
        if (firstOnly)
            break;
    }
    ::close(fd);
    double t = NowSeconds() - t0;
    return total > 0 ? t : -1;
}

// Each entry of the archive read through a fresh mount by `read`; the best of the rounds.
template <typename F>
double BestThroughMount(const std::string& vesk, const std::string& archive, int rounds, F read)
{
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        pid_t pid = MountArchive(vesk, archive, "mnt");
        if (pid < 0)
            return -1;
        double t = read("mnt");
        Unmount(pid);
        if (t < 0)
            return -1;
        best = std::min(best, t);
    }
    return best;
}

} // namespace

int main()
{
    std::string vesk = FindVesk();
    if (vesk.empty())
        return 1;
    if (!FuseUsable("vesk mount"))
        return 0;
    const int rounds = BenchRounds(3);
    bool ok = true;

    // 1. cp -r out of the mount against vesk extract.
    if (!WriteOneDirectoryArchive("files.vsk", kFiles, [](int i, VskEntryPlan& e) {
            e.name = NumberedName("F%05d.DAT", i);
            e.content = HalfTextBytes(kFileSize, unsigned(i));
            e.storedCode = i % 2 ? STORED_CODE_ZLIB : STORED_CODE_NONE;
        }))
        return 1;
    double extract = 1e9, copy = 1e9, plain = 1e9;
    for (int r = 0; r < rounds; ++r) {
        fs::remove_all("out-vesk");
        double t = TimeRun({vesk, "extract", "-q", "-o", "out-vesk", "files.vsk"});
        if (t < 0)
            return 1;
        extract = std::min(extract, t);
        fs::remove_all("out-cp");
        double c = BestThroughMount(vesk, "files.vsk", 1, [&](const std::string& dir) {
            return TimeRun({"/bin/cp", "-r", dir, "out-cp"});
        });
        if (c < 0)
            return 1;
        copy = std::min(copy, c);
        // For scale: cp -r itself, from the extracted folder on disk.
        fs::remove_all("out-plain");
        double p = TimeRun({"/bin/cp", "-r", "out-vesk", "out-plain"});
        if (p > 0)
            plain = std::min(plain, p);
    }
    std::printf("%-60s %10.3f s\n", "vesk extract, 20000 files", extract);
    std::printf("%-60s %10.3f s\n", "cp -r out of the mount, 20000 files", copy);
    std::printf("%-60s %10.3f s\n", "cp -r of the extracted folder, for scale", plain);
    ok &= Report("cp -r out of the mount: time / vesk extract time", copy / extract, "x", 1.5);
    fs::remove_all("out-vesk");
    fs::remove_all("out-cp");
    fs::remove_all("out-plain");
    fs::remove("files.vsk");

    // 2. The first byte of a 64 MiB zlib entry, and 3. a 1 MiB entry in 4 KiB pieces.
    VskWriter w;
    VskDirectoryPlan d;
    d.entries.push_back({"BIG.TXT", HalfTextBytes(64u << 20, 5), STORED_CODE_ZLIB});
    d.entries.push_back({"ONE.TXT", HalfTextBytes(1u << 20, 6), STORED_CODE_ZLIB});
    w.addDirectory(d);
    d = VskDirectoryPlan();
    if (!w.writeFile("entries.vsk"))
        return 1;
    w = VskWriter();

    double alone = 1e9;
    {
        std::unique_ptr<VeskManager> manager;
        Quietly([&] {
            manager.reset(new VeskManager(nullptr));
            manager->OpenCoreVesk("entries.vsk", "ENTRIES.VSK");
        });
        VeskManager& m = *manager;
        for (int r = 0; r < rounds; ++r) {
            double t0 = NowSeconds();
            ArchiveMapping a;
            a.Open("entries.vsk", true);
            std::vector<unsigned char> out;
            MemoryOutput sink(out, UINT64_MAX);
            EntryOutcome outcome;
            DecodeEntry(a, JobForRow(*m.Row(0), true, true), &sink, outcome);
            alone = std::min(alone, NowSeconds() - t0);
            if (!outcome.status.Ok() || out.size() != (64u << 20))
                return 1;
        }
    }
    double first = BestThroughMount(vesk, "entries.vsk", rounds,
                                    [](const std::string& dir) { return TimedRead(dir + "/BIG.TXT", 1, true); });
    std::printf("%-60s %10.3f s\n", "decoding the 64 MiB zlib entry alone", alone);
    std::printf("%-60s %10.3f s\n", "its first byte through the mount", first);
    ok &= Report("first byte through the mount / decoding alone", first / alone, "x", 1.2);

    double whole = BestThroughMount(vesk, "entries.vsk", rounds,
                                    [](const std::string& dir) { return TimedRead(dir + "/ONE.TXT", 1u << 20); });
    double pieces = BestThroughMount(vesk, "entries.vsk", rounds,
                                     [](const std::string& dir) { return TimedRead(dir + "/ONE.TXT", 4096); });
    std::printf("%-60s %10.4f s\n", "1 MiB zlib entry through the mount, one read", whole);
    std::printf("%-60s %10.4f s\n", "1 MiB zlib entry through the mount, 4 KiB reads", pieces);
    ok &= Report("4 KiB pieces / one read", pieces / whole, "x", 1.5);
    fs::remove("entries.vsk");
    fs::remove("mnt");
    return ok ? 0 : 1;
}
