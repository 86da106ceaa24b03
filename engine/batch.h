// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ENGINE_BATCH_H
#define VEZ_ENGINE_BATCH_H

// Work over rows of an open archive (extracting some or all of them, checking them,
// taking one out in memory): each archive file is mapped once for the run, rows are
// decoded on a few threads, and results come back in table order on the calling thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/archivetable.h"
#include "engine/entrydecoder.h"
#include "engine/status.h"

// What a row does when its output file is already there (or an earlier row of the same
// run has claimed its name): replace it, leave it and write nothing, or write beside it
// under the first free name of "NAME (2).EXT", "NAME (3).EXT", ...
enum class ExistingFiles { Overwrite, Skip, KeepBoth };

struct BatchOptions {
    bool decompress = true;
    bool convertBitmaps = true;
    PictureOptions picture;        // what converted game bitmaps become (BMP by default)
    bool checkOnly = false;        // decode in memory and write nothing (test)
    std::string outputDir;         // UTF-8 output folder; "" = the current folder
    std::string outputFile;        // when set, the output path of every row (a one-row run into a chosen file)
    unsigned threads = 0;          // 0: the number of cores
    uint64_t maxBytesInFlight = 256ull << 20;
    bool consoleLines = false;     // keep the console lines of writing each row in its result
    bool logRows = true;           // log each row; off for an observer that logs rows its own way
    ExistingFiles existing = ExistingFiles::Overwrite;
};

struct BatchRowResult {
    int index = -1;                 // table row
    const TableRow* row = nullptr;  // null when the index is outside the table
    Status status;
    EntryKind kind = EntryKind::Stored;
    ArchiveFile archive;            // where the row's data lies
    uint64_t bytes = 0;             // bytes written, or decoded when checkOnly
    // The file the row wrote, or was to write: a picture kept unconverted goes under the
    // entry's own name rather than the picture's. Empty when checkOnly.
    std::string outPath;
    std::vector<EntryNote> notes;   // the decoder's notes, when rows are not logged by the run
    std::vector<std::string> console;
    // The mapper's log line when the row's archive file could not be mapped; the row's
    // observer logs it among the row's lines (the run does when it logs rows itself).
    std::string mapFailure;
    // The row failed for the reason that has already stopped the run (BatchSummary::
    // stoppedBy), as the rows in progress then do: an observer need not say it again.
    bool sameAsStop = false;
    // Left alone because its output file was there (ExistingFiles::Skip); status is Ok,
    // outPath names the file that stayed, and nothing was written.
    bool skipped = false;
};

// The one way a run over many rows reports its progress and is asked to stop.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;
    // Once, before any row: how many rows the run covers.
    virtual void Started(size_t rows) { (void)rows; }
    // On the thread that called RunBatch, in the order of `rows`, once the row's work has
    // begun (a row that fails before decoding, or is skipped, begins at once); before its
    // RowDone, but with several threads later rows may begin first. `row` tells what is
    // known before decoding: the row, its kind, archive file and output path, and a
    // status set before decoding.
    virtual void RowStarted(const BatchRowResult& row) { (void)row; }
    // On the thread that called RunBatch, once per row, in the order of `rows`. A row
    // whose archive file cannot be opened is reported before any later row starts, so
    // that the observer can still stop the run there.
    virtual void RowDone(const BatchRowResult& row) = 0;
    // Polled on the calling thread; true stops the run after the rows in progress.
    virtual bool StopRequested() { return false; }
};

// done: rows reported; failed: rows that did not succeed, missing ones included;
// skipped: rows left alone because their output file was there;
// missing: rows whose archive file cannot be opened; stopped: the run ended before every
// row was done, asked by the observer or for stoppedBy: a write failure whose cause
// outlasts the row (no space left, a read-only file system, the output folder gone),
// which would fail every row after it.
struct BatchSummary {
    int done = 0;
    int failed = 0;
    int missing = 0;
    int skipped = 0;
    bool stopped = false;
    Status stoppedBy;
};

BatchSummary RunBatch(const ArchiveTable& table, const std::vector<int>& rows, const BatchOptions& options,
                      BatchObserver* observer);

// One row decoded in memory: exactly the bytes extraction with these options would write
// (a converted game bitmap gives the picture file's bytes, a BMP unless `picture` asks for
// a PNG). At most `limit` bytes are kept; `truncated` tells whether the entry holds more.
// The decoder's notes go to the log.
Status DecodeToMemory(const ArchiveTable& table, int index, bool decompress, bool convertBitmaps, uint64_t limit,
                      std::vector<unsigned char>& out, bool& truncated,
                      const PictureOptions& picture = PictureOptions());

// The archive files of an open table, each mapped once and shared by every thread that
// decodes rows to show them (the gallery's workers), instead of being mapped and its
// section table read again for each row. Reads from a file shortened meanwhile fail that
// row (ArchiveChanged) instead of ending the process, as in a run; the file is then
// mapped afresh for the next row, as is one that could not be opened.
class SharedArchives {
public:
    // The mapping of `file`, mapped now when it is not yet; null with `status` set when it
    // cannot be opened or mapped. Safe on any thread.
    std::shared_ptr<ArchiveMapping> Get(const ArchiveFile& file, Status& status);
    // Lets go of `mapping` once its file has changed: the next row maps it again.
    void Changed(const std::shared_ptr<ArchiveMapping>& mapping);
    // Lets go of every mapping (the table is closing); rows still decoding keep theirs
    // until they end.
    void Clear();

private:
    std::mutex lock;
    std::map<ArchiveFile, std::shared_ptr<ArchiveMapping>> files;
};

// One row as a window shows it, always decoded and converted: a game bitmap becomes RGB
// pixels (full-range colours or not, as extraction would give them), anything else its decoded bytes (at most `limit` of
// them), as is a picture that cannot be converted (BadPicture). `truncated`: the entry
// holds more than `limit` bytes, or its picture's pixels would take more (`pictureTooLarge`:
// its own bytes are then kept instead, up to `limit`). `archives`, when given,
// maps each archive file once for many calls; otherwise the file is mapped for this call.
struct ShownEntry {
    RgbImage picture;                   // empty unless the row is a game bitmap that converted
    std::vector<unsigned char> bytes;
    bool truncated = false;
    bool pictureTooLarge = false;
};
Status DecodeForView(const ArchiveTable& table, int index, uint64_t limit, bool fullRange, ShownEntry& out,
                     SharedArchives* archives = nullptr);

// The first free name for `path` under ExistingFiles::KeepBoth: `path` itself when
// `taken` says no, else " (2)", " (3)", ... put before the extension of its last part.
std::string FreeOutputName(const std::string& path, const std::function<bool(const std::string&)>& taken);

// The reason a row failed, naming its archive file where that is what failed.
Status RowFailure(const TableRow* row, Status status);

// The log's line for a row that failed: "Unable to extract NAME: REASON" ("decode" when
// the run only checks), the name as the archive spells it.
std::string RowFailureLine(bool checkOnly, const char* name, const std::string& reason);

#endif
