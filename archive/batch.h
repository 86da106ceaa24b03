#ifndef VEZ_ARCHIVE_BATCH_H
#define VEZ_ARCHIVE_BATCH_H

// Work over many rows of the open table at once (extracting or checking a whole archive):
// each archive file is mapped once for the run, rows are decoded on a few threads, and
// results come back in table order. Outputs are byte for byte those of ExtractFile for
// the same row and options; the decoding itself is the per-entry decoder's own.

#include <cstdint>
#include <string>
#include <vector>

class VeskManager;

struct BatchOptions {
    bool decompress = true;        // as OPT_DECOMPRESS
    bool convertBitmaps = true;    // as OPT_CONVERT_BITMAPS
    bool checkOnly = false;        // decode in memory and write nothing (test)
    std::string outputDir;         // UTF-8 output folder; "" = the current folder
    unsigned threads = 0;          // 0: the number of cores
    uint64_t maxBytesInFlight = 256ull << 20;
};

struct BatchRowResult {
    int index = -1;      // table row
    int result = 0;      // 0 or the same negative results as ExtractFile / CDecompressor::Verify
    std::string reason;  // empty on success; ExtractResultText(result) or a more precise text
    uint64_t bytes = 0;  // bytes written, or decoded when checkOnly
    std::string outPath; // empty when checkOnly
};

class BatchObserver {
public:
    virtual ~BatchObserver() = default;
    // On the thread that called RunBatch, once per row, in the order of `rows`.
    virtual void RowDone(const BatchRowResult& row) = 0;
    // Polled on the calling thread; true stops the run after the rows in progress,
    // removing any partly written file.
    virtual bool StopRequested() { return false; }
};

// done: rows reported; failed: rows with a negative result, missing ones included;
// missing: rows whose archive file cannot be opened (-2); stopped: the observer stopped
// the run before every row was done.
struct BatchSummary {
    int done = 0;
    int failed = 0;
    int missing = 0;
    bool stopped = false;
};

BatchSummary RunBatch(VeskManager& manager, const std::vector<int>& rows, const BatchOptions& options,
                      BatchObserver* observer);

// One row decoded in memory: exactly the bytes extraction with these options would write
// (a converted game bitmap gives the BMP file's bytes). At most `limit` bytes are kept;
// `truncated` tells whether the entry holds more. 0 or the decoder's negative results;
// `reason` says why on failure.
int DecodeRowToMemory(VeskManager& manager, int index, bool decompress, bool convertBitmaps, uint64_t limit,
                      std::vector<unsigned char>& out, bool& truncated, std::string& reason);

#endif
