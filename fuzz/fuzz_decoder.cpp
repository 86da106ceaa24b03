// Bytes as an archive: every row through the per-entry decoder (ExtractFile), through the
// in-memory decode and through the batch path, with each combination of the two options,
// into a scratch folder. All three must give the same result and the same bytes. The
// bytes are also taken as a zlib stream, which libdeflate and zlib must decode alike.
#include <cstdint>
#include <cstdlib>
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

// A copy of an output file, or "none" when there is no file.
struct Output {
    bool exists = false;
    std::vector<unsigned char> bytes;
};

Output ReadOutput(const std::string& path)
{
    Output o;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return o;
    o.exists = true;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        o.bytes.insert(o.bytes.end(), buf, buf + n);
    std::fclose(f);
    return o;
}

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void SameInflate(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    size_t capacity = (size_t(data[0]) << 8 | data[1]) * 4;
    std::vector<unsigned char> fast(capacity + 1, 0x77), reference(capacity + 1, 0x77);
    uint64_t fastLength = 0, referenceLength = 0;
    int a = InflateZlib(data + 2, size - 2, fast.data(), capacity, 0x02, fastLength);
    int b = InflateZlibReference(data + 2, size - 2, reference.data(), capacity, 0x02, referenceLength);
    Require(a == b && fastLength == referenceLength && fast == reference);
}

class Compare : public BatchObserver {
public:
    explicit Compare(const std::vector<int>& results, const std::vector<Output>& outputs)
        : results(results), outputs(outputs) {}
    void RowDone(const BatchRowResult& row) override
    {
        Require(ResultOf(row.status) == results[next]);
        // One thread: the row's file is there as it was written, before any later row
        // of the same name could replace it.
        Output got = ReadOutput(row.outPath);
        Require(got.exists == outputs[next].exists && got.bytes == outputs[next].bytes);
        if (got.exists)
            unlink(row.outPath.c_str());
        ++next;
    }
    const std::vector<int>& results;
    const std::vector<Output>& outputs;
    size_t next = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetConsoleLines(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SameInflate(data, size);
    const std::string& dir = FuzzDir();
    std::string path = dir + "/INPUT.VSK";
    std::string out = dir + "/out.bin";
    if (!WriteInput(path, data, size))
        return 0;
    VeskManager m(nullptr);
    if (m.OpenCoreVesk(path.c_str(), "INPUT.VSK") != 0)
        return 0;
    // A few rows are enough to reach every path; thousands would only slow the search.
    std::vector<int> rows;
    for (int i = 0; i < m.RowCount() && i < 16; ++i)
        rows.push_back(i);
    for (unsigned options = 0; options < 4; ++options) {
        const bool decompress = options & OPT_DECOMPRESS, convert = options & OPT_CONVERT_BITMAPS;
        m.DisableOption(OPT_DECOMPRESS | OPT_CONVERT_BITMAPS);
        m.EnableOption(options);
        std::vector<int> results;
        std::vector<Output> outputs;
        for (int i : rows) {
            unlink(out.c_str());
            results.push_back(m.ExtractFile(i, out.c_str()));
            outputs.push_back(ReadOutput(out));
            std::vector<unsigned char> memory;
            bool truncated = false;
            std::string reason;
            int r = DecodeRowToMemory(m, i, decompress, convert, UINT64_MAX, memory, truncated, reason);
            Require(r == results.back() && !truncated && (r == 0) == reason.empty());
            if (outputs.back().exists)
                Require(memory == outputs.back().bytes);
        }
        unlink(out.c_str());
        BatchOptions batch;
        batch.decompress = decompress;
        batch.convertBitmaps = convert;
        batch.outputDir = dir + "/batch";
        batch.threads = 1;
        mkdir(batch.outputDir.c_str(), 0755);
        Compare compare(results, outputs);
        RunBatch(m, rows, batch, &compare);
        Require(compare.next == rows.size());
    }
    return 0;
}
