// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding entries against the libraries and the file system alone, side by side in one run:
//   a 64 MiB zlib entry (DecompressToFileZLIB) and a 64 MiB LZO entry (DecompressToFileLZO)
//   against uncompress() or lzo1x_decompress_safe() and one fwrite of the same bytes to a
//   new file, the floor a per-entry path that writes a file can reach, 1.1x each (the
//   library call in memory alone is shown beside it; against that the ratio would measure
//   the disk, not the decoder);
//   a stored 256 MiB entry (Extract) against `cp` of a 256 MiB file on the same disk, 1.25x;
//   the 64 MiB zlib entry decoded in memory (DecodeRowToMemory, the batch path's decoding)
//   against uncompress() into a fresh block, 0.6x.
// Each figure is the best of several runs, the two sides taking turns. The library calls
// decode into a fresh block from the decoder's own allocator, so the ratios measure what
// the decoder adds around the call (opening, mapping, filling, writing the file); the
// same calls into a plain malloc block are shown besides, for reference.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <lzo/lzo1x.h>
#include <unistd.h>
#include <zlib.h>

#include "archive/batch.h"
#include "archive/veskmanager.h"
#include "tests/support/vskwriter.h"
#include "bench_util.h"
#include "codec/decodebuffer.h"
#include "decode/decompressor.h"

namespace {

const size_t kCompressedSize = size_t(64) << 20;
const size_t kStoredSize = size_t(256) << 20;
const int kRuns = 5;

// Game data of mixed kinds in 4 KiB blocks: 16-bit picture gradients, script text, and
// noise standing in for sound and already packed data (about 2.5:1 under zlib).
std::vector<unsigned char> GameLikeData(size_t n)
{
    static const char text[] = "SetCamera(12, 40, -3); PlaySound(\"door_open.wav\"); Wait(250);\n";
    std::vector<unsigned char> v(n);
    uint32_t x = 12345;
    for (size_t block = 0; block < n; block += 4096) {
        size_t end = std::min(n, block + 4096);
        switch ((block / 4096) % 4) {
        case 0:   // noise
            for (size_t i = block; i < end; ++i) {
                x = x * 1103515245u + 12345u;
                v[i] = uint8_t(x >> 24);
            }
            break;
        case 1:   // script text
            for (size_t i = block; i < end; ++i)
                v[i] = uint8_t(text[(i + block / 7) % (sizeof text - 1)]);
            break;
        default:  // picture rows with a little grain
            for (size_t i = block; i + 1 < end; i += 2) {
                x = x * 1103515245u + 12345u;
                uint16_t p = uint16_t(((i / 64) & 0x1F) << 11 | ((i / 2) & 0x3F) << 5 | (x >> 30));
                v[i] = uint8_t(p);
                v[i + 1] = uint8_t(p >> 8);
            }
        }
    }
    return v;
}

struct Archive {
    std::vector<unsigned char> body;   // the entry as it lies in the archive
    uint32_t offset = 0;
    uint32_t size = 0;
};

// Writes an archive holding one entry as CORE.VSK in the current folder.
bool WriteArchive(const std::vector<unsigned char>& content, uint32_t code, Archive& out)
{
    VskWriter w;
    VskDirectoryPlan dir;
    VskEntryPlan e;
    e.name = "ENTRY.BIN";
    e.content = content;
    e.storedCode = code;
    dir.entries.push_back(std::move(e));
    w.addDirectory(dir);
    VskLayout layout;
    std::vector<unsigned char> bytes = w.build(&layout);
    const VskEntryLayout& el = layout.directories[0].entries[0];
    out.offset = el.offset;
    out.size = el.size;
    out.body.assign(bytes.begin() + el.dataPos, bytes.begin() + el.dataPos + el.size);
    return WriteBytes("CORE.VSK", bytes);
}

double Best(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

} // namespace

int main()
{
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return 2;
    std::string workingDir = std::string(cwd) + "/";
    CDecompressor d(nullptr);
    bool ok = true;
    double ratios[3] = {0, 0, 0};
    const char* names[3] = {"zlib 64 MiB: DecompressToFileZLIB / uncompress + one fwrite",
                            "LZO 64 MiB: DecompressToFileLZO / lzo1x + one fwrite",
                            "stored 256 MiB: Extract / cp"};
    const double limits[3] = {1.1, 1.1, 1.25};
    double memorySeconds = 0, memoryBase = 0;
    double decoderSeconds[3] = {0, 0, 0}, baseSeconds[3] = {0, 0, 0}, plainSeconds[2] = {0, 0}, writeSeconds[2] = {0, 0};
    double inMemorySeconds[2] = {0, 0};

    std::vector<unsigned char> content = GameLikeData(kCompressedSize);
    if (lzo_init() != LZO_E_OK)
        return 2;

    for (int kind = 0; kind < 2; ++kind) {
        Archive a;
        if (!WriteArchive(content, kind == 0 ? STORED_CODE_ZLIB : STORED_CODE_LZO, a))
            return 2;
        std::printf("%s entry: %zu bytes from %u\n", kind == 0 ? "zlib" : "LZO", content.size(), a.size);
        std::vector<double> mine, base, plain, withWrite;
        // The library alone: a fresh block and one call.
        auto library = [&](bool ownAllocator, bool write = false) {
            double t0 = NowSeconds();
            unsigned char* buf = ownAllocator ? AllocateDecodeBuffer(content.size())
                                              : static_cast<unsigned char*>(std::malloc(content.size()));
            bool good = buf != nullptr;
            if (good && kind == 0) {
                uLongf len = content.size();
                good = uncompress(buf, &len, a.body.data() + 8, a.body.size() - 8) == Z_OK && len == content.size();
            } else if (good) {
                lzo_uint len = content.size();
                good = lzo1x_decompress_safe(a.body.data() + 8, a.body.size() - 8, buf, &len, nullptr) == LZO_E_OK &&
                       len == content.size();
            }
            if (good && write) {
                unlink("lib.bin");
                FILE* f = std::fopen("lib.bin", "wb");
                good = f && std::fwrite(buf, 1, content.size(), f) == content.size();
                good = f && std::fclose(f) == 0 && good;
            }
            double t1 = NowSeconds();
            if (ownAllocator)
                FreeDecodeBuffer(buf, content.size());
            else
                std::free(buf);
            if (!good) {
                std::fprintf(stderr, "library decode failed\n");
                std::exit(2);
            }
            return t1 - t0;
        };
        for (int run = 0; run <= kRuns; ++run) {   // run 0 warms the caches and is not counted
            double baseSecs = library(true);
            double plainSecs = library(false);
            double writeSecs = library(true, true);

            unlink("out.bin");
            int result = -1;
            double t2 = 0, t3 = 0;
            Quietly([&] {
                t2 = NowSeconds();
                result = kind == 0 ? d.DecompressToFileZLIB("CORE.VSK", a.offset, a.size, "out.bin", FILETYPE_UNKNOWN, workingDir.c_str())
                                   : d.DecompressToFileLZO("CORE.VSK", a.offset, a.size, "out.bin", FILETYPE_UNKNOWN, workingDir.c_str());
                t3 = NowSeconds();
            });
            if (result != DECODE_OK) {
                std::fprintf(stderr, "decoder failed: %d\n", result);
                return 1;
            }
            if (run > 0) {
                base.push_back(baseSecs);
                plain.push_back(plainSecs);
                withWrite.push_back(writeSecs);
                mine.push_back(t3 - t2);
            }
        }
        if (kind == 0) {
            // The same entry decoded in memory as a row of the open table.
            std::unique_ptr<VeskManager> manager;
            int opened = -1;
            Quietly([&] {
                manager.reset(new VeskManager(nullptr));
                opened = manager->OpenCoreVesk((workingDir + "CORE.VSK").c_str(), "CORE.VSK");
            });
            VeskManager& m = *manager;
            std::vector<double> inMemory, zlibAlone;
            for (int run = 0; run <= kRuns && opened == 0; ++run) {
                double zlibSecs = library(false);
                std::vector<unsigned char> out;
                bool truncated = false;
                std::string reason;
                double t0 = NowSeconds();
                int result = DecodeRowToMemory(m, 0, true, true, UINT64_MAX, out, truncated, reason);
                double t1 = NowSeconds();
                if (result != DECODE_OK || out != content) {
                    std::fprintf(stderr, "DecodeRowToMemory failed: %d %s\n", result, reason.c_str());
                    return 1;
                }
                if (run > 0) {
                    inMemory.push_back(t1 - t0);
                    zlibAlone.push_back(zlibSecs);
                }
            }
            if (opened != 0)
                return 2;
            memorySeconds = Best(inMemory);
            memoryBase = Best(zlibAlone);
        }
        decoderSeconds[kind] = Best(mine);
        // Both write the file: measured against decoding plus writing the same bytes, like
        // for like, so that the disk's speed is on both sides.
        baseSeconds[kind] = Best(withWrite);
        inMemorySeconds[kind] = Best(base);
        plainSeconds[kind] = Best(plain);
        writeSeconds[kind] = Best(withWrite);
        unlink("lib.bin");
        unlink("out.bin");
        unlink("CORE.VSK");
    }

    {
        std::vector<unsigned char> big = GameLikeData(kStoredSize);
        Archive a;
        if (!WriteArchive(big, STORED_CODE_NONE, a) || !WriteBytes("plain.bin", big))
            return 2;
        big.clear();
        big.shrink_to_fit();
        a.body.clear();
        a.body.shrink_to_fit();
        std::vector<double> mine, base;
        for (int run = 0; run <= kRuns; ++run) {
            unlink("copy.bin");
            double t0 = NowSeconds();
            if (std::system("cp plain.bin copy.bin") != 0)
                return 2;
            double t1 = NowSeconds();

            unlink("out.bin");
            int result = -1;
            double t2 = 0, t3 = 0;
            Quietly([&] {
                t2 = NowSeconds();
                result = d.Extract("CORE.VSK", a.offset, a.size, "out.bin", FILETYPE_UNKNOWN, workingDir.c_str());
                t3 = NowSeconds();
            });
            if (result != DECODE_OK) {
                std::fprintf(stderr, "Extract failed: %d\n", result);
                return 1;
            }
            if (run > 0) {
                base.push_back(t1 - t0);
                mine.push_back(t3 - t2);
            }
        }
        decoderSeconds[2] = Best(mine);
        baseSeconds[2] = Best(base);
        unlink("copy.bin");
        unlink("out.bin");
        unlink("plain.bin");
        unlink("CORE.VSK");
    }

    for (int i = 0; i < 3; ++i) {
        ratios[i] = decoderSeconds[i] / baseSeconds[i];
        std::printf("%-60s %.3f s vs %.3f s\n", names[i], decoderSeconds[i], baseSeconds[i]);
    }
    for (int i = 0; i < 2; ++i) {
        const char* call = i == 0 ? "uncompress" : "lzo1x_decompress_safe";
        std::printf("  for reference, %s into a plain malloc block: %.3f s (ratio %.3f)\n", call, plainSeconds[i],
                    decoderSeconds[i] / plainSeconds[i]);
        std::printf("  for reference, %s into the decoder's own block: %.3f s (ratio %.3f)\n", call,
                    inMemorySeconds[i], decoderSeconds[i] / inMemorySeconds[i]);
        std::printf("  for reference, %s and one fwrite of its output to a new file: %.3f s (ratio %.3f)\n", call,
                    writeSeconds[i], decoderSeconds[i] / writeSeconds[i]);
    }
    for (int i = 0; i < 3; ++i)
        ok &= Report(names[i], ratios[i], "x", limits[i]);
    std::printf("%-60s %.3f s vs %.3f s\n", "zlib 64 MiB in memory: DecodeRowToMemory / uncompress", memorySeconds,
                memoryBase);
    ok &= Report("zlib 64 MiB in memory: DecodeRowToMemory / uncompress", memorySeconds / memoryBase, "x", 0.6);
    std::printf("ratios side by side: zlib %.3f  LZO %.3f  stored %.3f  in memory %.3f\n", ratios[0], ratios[1],
                ratios[2], memorySeconds / memoryBase);
    return ok ? 0 : 1;
}
