// SPDX-License-Identifier: GPL-2.0-or-later
// Decoder fuzz target: archive rows through the three decoding paths, or a raw zlib stream through both inflaters.
//
// The first byte says what the rest is.
//   Bit 7 clear: the rest is an archive. Each row (the first 16) goes through the
//   per-entry decoder (ExtractFile), the in-memory decode and the batch path, with the
//   decompress and convert options that bits 0 and 1 set; all three must give the same
//   result and the same bytes.
//   Bit 7 set: the next three bytes give an output size (their low 18 bits, least
//   significant byte first) and the rest is a zlib stream, which InflateZlib and zlib
//   alone must decode alike: result, length and every byte of the buffer.
// One combination of options per input rather than all four, and files in a folder in
// memory, keep each input short; the fuzzer reaches the other combinations through the
// first byte.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "archive/batch.h"
#include "archive/extraction.h"
#include "archive/veskmanager.h"
#include "codec/inflate.h"
#include "fuzz_util.h"
#include "support/consolelines.h"

namespace {

const unsigned kRawZlib = 0x80;
const size_t kMaxCapacity = (size_t(1) << 18) - 1;
const size_t kMaxRows = 16;   // enough to reach every path; thousands would only slow the search

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A copy of an output file, or "none" when there is no file.
struct Output {
    bool exists = false;
    std::vector<unsigned char> bytes;
};

void ReadOutput(const std::string& path, Output& o)
{
    o.bytes.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    o.exists = f != nullptr;
    if (!f)
        return;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        o.bytes.insert(o.bytes.end(), buf, buf + n);
    std::fclose(f);
}

void SameInflate(const uint8_t* data, size_t size)
{
    if (size < 3)
        return;
    const size_t capacity = (size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16) & kMaxCapacity;
    // Allocated once: fresh blocks of this size per input cost more than the decoding.
    static std::vector<unsigned char> fast(kMaxCapacity + 1), reference(kMaxCapacity + 1);
    std::memset(fast.data(), 0x77, capacity + 1);
    std::memset(reference.data(), 0x77, capacity + 1);
    uint64_t fastLength = 0, referenceLength = 1;
    int a = InflateZlib(data + 3, size - 3, fast.data(), capacity, 0x02, fastLength);
    int b = InflateZlibReference(data + 3, size - 3, reference.data(), capacity, 0x02, referenceLength);
    Require(a == b && fastLength == referenceLength);
    Require(std::memcmp(fast.data(), reference.data(), capacity + 1) == 0);
}

class Compare : public BatchObserver {
public:
    Compare(const std::vector<int>& results, const std::vector<Output>& outputs) : results(results), outputs(outputs) {}
    void RowDone(const BatchRowResult& row) override
    {
        Require(next < results.size() && ResultOf(row.status) == results[next]);
        // One thread: the row's file is there as it was written, before any later row
        // of the same name could replace it.
        ReadOutput(row.outPath, got);
        Require(got.exists == outputs[next].exists && got.bytes == outputs[next].bytes);
        if (got.exists)
            unlink(row.outPath.c_str());
        ++next;
    }
    const std::vector<int>& results;
    const std::vector<Output>& outputs;
    Output got;
    size_t next = 0;
};

void SameRows(const uint8_t* data, size_t size, unsigned options)
{
    static const std::string dir = FuzzDir();
    static const std::string path = dir + "/INPUT.VSK", out = dir + "/out.bin", batchDir = dir + "/batch";
    static const bool madeBatchDir = mkdir(batchDir.c_str(), 0755) == 0 || errno == EEXIST;
    if (!madeBatchDir || !WriteInput(path, data, size))
        return;
    VeskManager m(nullptr);
    if (m.OpenCoreVesk(path.c_str(), "INPUT.VSK") != 0)
        return;
    const bool decompress = options & OPT_DECOMPRESS, convert = options & OPT_CONVERT_BITMAPS;
    m.DisableOption(OPT_DECOMPRESS | OPT_CONVERT_BITMAPS);
    m.EnableOption(options);
    std::vector<int> rows;
    for (int i = 0; i < m.RowCount() && rows.size() < kMaxRows; ++i)
        rows.push_back(i);
    // Kept from input to input, so that their storage is allocated once.
    static std::vector<int> results;
    static std::vector<Output> outputs(kMaxRows);
    static std::vector<unsigned char> memory;
    results.clear();
    for (size_t k = 0; k < rows.size(); ++k) {
        const int i = rows[k];
        unlink(out.c_str());
        results.push_back(m.ExtractFile(i, out.c_str()));
        ReadOutput(out, outputs[k]);
        bool truncated = false;
        std::string reason;
        int r = DecodeRowToMemory(m, i, decompress, convert, UINT64_MAX, memory, truncated, reason);
        Require(r == results.back() && !truncated && (r == 0) == reason.empty());
        if (outputs[k].exists)
            Require(memory == outputs[k].bytes);
    }
    unlink(out.c_str());
    BatchOptions batch;
    batch.decompress = decompress;
    batch.convertBitmaps = convert;
    batch.outputDir = batchDir;
    batch.threads = 1;
    Compare compare(results, outputs);
    RunBatch(m, rows, batch, &compare);
    Require(compare.next == rows.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetConsoleLines(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & kRawZlib)
        SameInflate(data + 1, size - 1);
    else
        SameRows(data + 1, size - 1, data[0] & (OPT_DECOMPRESS | OPT_CONVERT_BITMAPS));
    return 0;
}
