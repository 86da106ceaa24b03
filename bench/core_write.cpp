// SPDX-License-Identifier: GPL-2.0-or-later
// The writing commands: `vesk add` of one file into a 490 MiB, 20,000-entry archive next
// to `cp` of the archive; `vesk update` from an untouched extracted folder and with 100
// changed files next to `vesk extract` of the archive; `vesk create` of a 20,000-file
// folder next to `zip -r -q` of it, in time and size.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "tests/support/vskwriter.h"

namespace {

const int kFiles = 20000;

std::string Which(const char* program)
{
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        std::string candidate = std::string(dir) + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// The best time of `rounds` runs, `before` run ahead of each; -1 when a run fails.
template <typename F>
double Best(const std::vector<std::string>& args, int rounds, F before)
{
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        before();
        double t = TimeRun(args);
        if (t < 0) {
            std::fprintf(stderr, "failed:");
            for (const std::string& a : args)
                std::fprintf(stderr, " %s", a.c_str());
            std::fprintf(stderr, "\n");
            return -1;
        }
        best = std::min(best, t);
    }
    return best;
}

double Best(const std::vector<std::string>& args, int rounds)
{
    return Best(args, rounds, [] {});
}

} // namespace

int main()
{
    const std::string vesk = FindVesk();
    if (vesk.empty())
        return 1;
    const int rounds = BenchRounds(2);
    bool ok = true;
    namespace fs = std::filesystem;

    // 20,000 entries of 4 to 52 KiB, every other one zlib: about 490 MiB stored.
    uint64_t total = 0;
    if (!WriteOneDirectoryArchive("big.vsk", kFiles, [&](int i, VskEntryPlan& e) {
            e.name = NumberedName(i % 3 ? "FILE%05d.DAT" : "FILE%05d.TXT", i);
            e.content = HalfTextBytes(4096 + size_t(i * 7919u % (48 * 1024)), unsigned(i));
            e.storedCode = i % 2 ? STORED_CODE_ZLIB : STORED_CODE_NONE;
            total += e.content.size();
        })) {
        std::fprintf(stderr, "cannot write the archive\n");
        return 1;
    }
    std::printf("%d entries, %.1f MiB of content; archive %.1f MiB\n", kFiles, total / 1048576.0,
                fs::file_size("big.vsk") / 1048576.0);
    std::fflush(stdout);

    // 1. add one file against cp.
    WriteFile("one.txt", HalfTextBytes(20000, 7));
    double cp = Best({Which("cp"), "big.vsk", "copy.vsk"}, rounds);
    // Into a new file each round: added in place, a second round would find the file there
    // already, change nothing and time a save that writes nothing.
    double add = Best({vesk, "add", "-q", "-o", "added.vsk", "big.vsk", "one.txt"}, rounds,
                      [] { fs::remove("added.vsk"); });
    // The writer flushes its result to disk before it renames it into place; cp does not,
    // so cp followed by a flush of the copy is shown beside it.
    double cpSync = Best({Which("sh"), "-c", "cp big.vsk copy.vsk && sync copy.vsk"}, rounds);
    fs::remove("copy.vsk");
    fs::remove("added.vsk");
    if (cp < 0 || add < 0 || cpSync < 0)
        return 1;
    std::printf("%-60s %.3f s\n%-60s %.3f s\n%-60s %.3f s\n", "cp of the archive", cp, "cp and sync of the archive",
                cpSync, "vesk add of one file", add);
    ok &= Report("vesk add, one file: time / cp time", add / cp, "x", 1.5);
    std::printf("%-60s %10.3f x\n", "vesk add, one file: time / (cp and sync) time", add / cpSync);

    // 2. update from the extracted folder, untouched and with 100 files changed.
    double extract = Best({vesk, "extract", "-q", "-o", "ex", "big.vsk"}, rounds, [] { fs::remove_all("ex"); });
    double untouched = Best({vesk, "update", "-q", "big.vsk", "ex"}, rounds);
    for (int i = 0; i < 100; ++i) {
        std::string name = "ex/" + NumberedName(i * 200 % 3 ? "FILE%05d.DAT" : "FILE%05d.TXT", i * 200);
        std::ofstream(name, std::ios::binary | std::ios::app) << "changed";
    }
    double changed =
        Best({vesk, "update", "-q", "--no-backup", "-o", "updated.vsk", "big.vsk", "ex"}, rounds,
             [] { fs::remove("updated.vsk"); });
    if (extract < 0 || untouched < 0 || changed < 0)
        return 1;
    std::printf("%-60s %.3f s\n%-60s %.3f s\n%-60s %.3f s\n", "vesk extract", extract, "vesk update, untouched",
                untouched, "vesk update, 100 files changed", changed);
    ok &= Report("vesk update, untouched folder: time / extract time", untouched / extract, "x", 1.2);
    ok &= Report("vesk update, 100 changed files: time / extract time", changed / extract, "x", 1.5);
    fs::remove_all("ex");
    fs::remove("updated.vsk");
    fs::remove("big.vsk");

    // 3. create against zip -r -q: 20,000 files of 2 to 14 KiB, half of each compressible.
    std::string zip = Which("zip");
    if (zip.empty()) {
        std::printf("%-60s skipped: zip is not installed (scripts/setup.sh installs it)\n", "vesk create / zip");
        return ok ? 0 : 1;
    }
    fs::create_directories("tree");
    for (int i = 0; i < kFiles; ++i) {
        std::string sub = "tree/" + std::to_string(i / 1000);
        if (i % 1000 == 0)
            fs::create_directories(sub);
        WriteFile(sub + "/" + NumberedName("F%05d.DAT", i), HalfTextBytes(2048 + size_t(i * 7919u % (12 * 1024)), unsigned(i)));
    }
    double zipTime = Best({zip, "-r", "-q", "tree.zip", "tree"}, rounds, [] { fs::remove("tree.zip"); });
    double create = Best({vesk, "create", "-q", "tree.vsk", "tree"}, rounds, [] { fs::remove("tree.vsk"); });
    if (zipTime < 0 || create < 0)
        return 1;
    const double zipSize = double(fs::file_size("tree.zip")), vskSize = double(fs::file_size("tree.vsk"));
    std::printf("%-60s %.3f s, %.1f MiB\n%-60s %.3f s, %.1f MiB\n", "zip -r -q", zipTime, zipSize / 1048576.0,
                "vesk create", create, vskSize / 1048576.0);
    ok &= Report("vesk create, 20000 files: time / zip time", create / zipTime, "x", 0.5);
    ok &= Report("vesk create, 20000 files: size / zip size", vskSize / zipSize, "x", 1.05);
    fs::remove_all("tree");
    fs::remove("tree.zip");
    fs::remove("tree.vsk");
    std::remove("one.txt");
    std::remove("stderr.txt");
    return ok ? 0 : 1;
}
