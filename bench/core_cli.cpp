// SPDX-License-Identifier: GPL-2.0-or-later
// The command-line tool against unzip: `vesk extract` of 20,000 files (stored and zlib,
// 4 to 64 KiB, partly compressible) next to `unzip -q -o` of a zip of the same files with
// the same compression (stored and deflate, the very same deflate bytes), both into empty
// folders, on every core and on one; `vesk test` next to `unzip -tq`; the peak memory of
// vesk extract; then `vesk list` of a 1,000,000-entry archive.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "tests/support/vskwriter.h"
#include "bench_util.h"

namespace {

const int kFiles = 20000;
const int kRounds = 3;

std::string Which(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "";
}

// A file's bytes: a random share of noise, the rest words from a small vocabulary.
std::vector<unsigned char> Content(std::mt19937& rng)
{
    static const char* words[] = {"the ", "zoravel ", "scene ", "vertex ", "model ", "sound ", "light ",
                                  "script ", "dialog ", "track ", "noun ", "verb ", "case ", "map "};
    size_t size = 4096 + rng() % (60 * 1024 + 1);
    size_t noise = size * (rng() % 101) / 100;
    std::vector<unsigned char> c;
    c.reserve(size);
    while (c.size() < noise)
        c.push_back(static_cast<unsigned char>(rng()));
    while (c.size() < size) {
        const char* w = words[rng() % (sizeof words / sizeof *words)];
        for (; *w && c.size() < size; ++w)
            c.push_back(static_cast<unsigned char>(*w));
    }
    return c;
}

void Put16(std::string& s, uint32_t v)
{
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}
void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xffff);
    Put16(s, v >> 16);
}

// A zip of the same entries: stored ones with method 0, zlib ones as deflate (method 8)
// carrying the raw deflate data of the archive's own zlib streams.
bool WriteZip(const std::string& path, const VskDirectoryPlan& dir)
{
    std::ofstream out(path, std::ios::binary);
    std::string central;
    uint32_t pos = 0;
    for (const VskEntryPlan& e : dir.entries) {
        bool deflated = e.storedCode == STORED_CODE_ZLIB;
        std::vector<unsigned char> body = VskWriter::entryBody(e);
        const unsigned char* data = body.data();
        size_t len = body.size();
        if (deflated) {   // skip the entry header and the zlib header, drop the Adler-32
            data += COMPRESSED_HEADER_SIZE + 2;
            len -= COMPRESSED_HEADER_SIZE + 2 + 4;
        }
        uint32_t crc = crc32(0, e.content.data(), e.content.size());
        std::string h;
        Put32(h, 0x04034b50);
        Put16(h, 20);
        Put16(h, 0);
        Put16(h, deflated ? 8 : 0);
        Put16(h, 0);
        Put16(h, 0x21);
        Put32(h, crc);
        Put32(h, uint32_t(len));
        Put32(h, uint32_t(e.content.size()));
        Put16(h, uint16_t(e.name.size()));
        Put16(h, 0);
        h += e.name;
        out.write(h.data(), h.size());
        out.write(reinterpret_cast<const char*>(data), len);

        Put32(central, 0x02014b50);
        Put16(central, 20);
        Put16(central, 20);
        Put16(central, 0);
        Put16(central, deflated ? 8 : 0);
        Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, crc);
        Put32(central, uint32_t(len));
        Put32(central, uint32_t(e.content.size()));
        Put16(central, uint16_t(e.name.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, pos);
        central += e.name;
        pos += uint32_t(h.size() + len);
    }
    std::string end;
    Put32(end, 0x06054b50);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, uint16_t(dir.entries.size()));
    Put16(end, uint16_t(dir.entries.size()));
    Put32(end, uint32_t(central.size()));
    Put32(end, pos);
    Put16(end, 0);
    out.write(central.data(), central.size());
    out.write(end.data(), end.size());
    return bool(out);
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::string sa((std::istreambuf_iterator<char>(fa)), {}), sb((std::istreambuf_iterator<char>(fb)), {});
    return !sa.empty() && sa == sb;
}

} // namespace

int main()
{
    std::string vesk = FindVesk();
    if (vesk.empty())
        return 1;
    bool ok = true;

    // 1. vesk extract against unzip.
    std::string unzip = Which("unzip");
    if (unzip.empty()) {
        std::printf("%-60s skipped: unzip is not installed (scripts/setup.sh installs it)\n", "vesk extract / unzip");
    } else {
        std::mt19937 rng(20261216);
        VskDirectoryPlan dir;
        dir.entries.resize(kFiles);
        const char* exts[] = {"WAV", "TXT", "DOC", "MOD", "SCN", "GAS"};
        uint64_t total = 0;
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "FILE%05d.%s", i, exts[i % 6]);
            dir.entries[i].name = name;
            dir.entries[i].content = Content(rng);
            dir.entries[i].storedCode = i % 2 ? STORED_CODE_ZLIB : STORED_CODE_NONE;
            total += dir.entries[i].content.size();
        }
        VskWriter w;
        w.addDirectory(dir);
        if (!w.writeFile("files.vsk") || !WriteZip("files.zip", dir)) {
            std::fprintf(stderr, "cannot write the archives\n");
            return 1;
        }
        w = VskWriter();
        std::printf("%d files, %.1f MiB; .vsk %.1f MiB, .zip %.1f MiB\n", kFiles, total / 1048576.0,
                    std::filesystem::file_size("files.vsk") / 1048576.0,
                    std::filesystem::file_size("files.zip") / 1048576.0);
        std::fflush(stdout);
        // A child starts from this process's memory, and Linux keeps the peak across exec:
        // give back the file contents and lower the peak, so a child's figure is its own.
        for (VskEntryPlan& e : dir.entries)
            std::vector<unsigned char>().swap(e.content);
        malloc_trim(0);
        ResetPeakRss();
        std::printf("this benchmark holds %.1f MiB while it runs the programs\n", RssBytes() / 1048576.0);

        // Each round runs every command once, in an order that turns with the round, so
        // that none always follows another's writes; the best of the rounds counts.
        struct Run {
            const char* name;
            std::vector<std::string> args;
            const char* outDir;   // emptied before each run; null for the tests
            double best = 1e9, cpu = 1e9;
            long peakKiB = 0;
        } runs[] = {
            {"vesk extract", {vesk, "extract", "-q", "-o", "out-vesk", "files.vsk"}, "out-vesk"},
            {"vesk extract -j 1", {vesk, "extract", "-q", "-j", "1", "-o", "out-vesk1", "files.vsk"}, "out-vesk1"},
            {"unzip -q -o", {unzip, "-q", "-o", "files.zip", "-d", "out-zip"}, "out-zip"},
            {"vesk test", {vesk, "test", "-q", "files.vsk"}, nullptr},
            {"unzip -tq", {unzip, "-tq", "files.zip"}, nullptr},
        };
        const int kinds = sizeof runs / sizeof *runs;
        for (int round = 0; round < kRounds; ++round) {
            for (int k = 0; k < kinds; ++k) {
                Run& r = runs[(k + round) % kinds];
                if (r.outDir) {
                    std::filesystem::remove_all(r.outDir);
                    std::filesystem::create_directory(r.outDir);
                }
                double cpu = 0;
                long peak = 0;
                double t = TimeRun(r.args, "/dev/null", &cpu, &peak);
                if (t < 0)
                    return 1;
                r.best = std::min(r.best, t);
                r.cpu = std::min(r.cpu, cpu);
                r.peakKiB = std::max(r.peakKiB, peak);
            }
        }
        // Every extraction must have written the same files.
        for (int i = 0; i < kFiles; i += 997) {
            const std::string& n = dir.entries[i].name;
            if (!SameFile("out-vesk/" + n, "out-zip/" + n) || !SameFile("out-vesk1/" + n, "out-zip/" + n)) {
                std::fprintf(stderr, "%s differs between vesk and unzip\n", n.c_str());
                return 1;
            }
        }
        for (const Run& r : runs)
            std::printf("%-20s %.3f s (cpu %.3f s), peak memory %.1f MiB, best of %d\n", r.name, r.best, r.cpu,
                        r.peakKiB / 1024.0, kRounds);
        const Run &all = runs[0], &one = runs[1], &zip = runs[2], &test = runs[3], &ziptest = runs[4];
        ok &= Report("vesk extract, 20000 files: time / unzip time", all.best / zip.best, "x", 0.6);
        std::printf("%-60s %10.3f x\n", "vesk extract -j 1: time / unzip time", one.best / zip.best);
        ok &= Report("vesk test, 20000 files: time / unzip -tq time", test.best / ziptest.best, "x", 0.5);
        std::printf("%-60s %10.1f MiB\n", "vesk extract, peak memory", all.peakKiB / 1024.0);
        std::filesystem::remove_all("out-vesk1");
        std::filesystem::remove_all("out-vesk");
        std::filesystem::remove_all("out-zip");
        std::remove("files.vsk");
        std::remove("files.zip");
    }

    // 2. vesk list of a 1,000,000-entry archive, its output going to a file.
    {
        const int count = 1000000;
        if (!WriteListingArchive("million.vsk", count))
            return 1;
        double best = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            double t = TimeRun({vesk, "list", "million.vsk"}, "list.txt");
            if (t < 0)
                return 1;
            best = std::min(best, t);
        }
        long lines = 0;
        {
            std::ifstream in("list.txt");
            std::string line;
            while (std::getline(in, line))
                ++lines;
        }
        if (lines != count) {
            std::fprintf(stderr, "vesk list printed %ld lines\n", lines);
            return 1;
        }
        ok &= Report("vesk list, 1000000 entries", best, "s", 2.0);
        std::printf("vesk list, 1000000 entries: time / limit %.2f\n", best / 2.0);
        std::remove("million.vsk");
        std::remove("list.txt");
        std::remove("stderr.txt");
    }
    return ok ? 0 : 1;
}
