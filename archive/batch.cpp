// The batch path: many rows of the open table, each archive file mapped once per run.
#include "archive/batch.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "archive/extraction.h"
#include "archive/safename.h"
#include "archive/veskmanager.h"
#include "decode/bytebudget.h"
#include "decode/decompressor.h"
#include "decode/entrydecoder.h"
#include "support/logger.h"
#include "support/memmapper.h"
#include "support/orderedpool.h"

namespace {

const unsigned kMaxThreads = 64;
// Rows between being prepared and being reported, per thread: enough that a thread
// never waits for a slow neighbour to be reported before it gets more work.
const size_t kRowsAheadPerThread = 16;

// Where a row's data lies, found as the per-entry decoder finds it.
struct ArchiveFile {
    std::string path;
    bool exactName;
    bool operator<(const ArchiveFile& o) const { return path != o.path ? path < o.path : exactName < o.exactName; }
};

ArchiveFile archiveFileFor(const VeskManager& m, const FileList& row)
{
    return {m.ArchivePathFor(row.veskname), m.StandsForOpenedArchive(row.veskname)};
}

// The row at `index`, or null with `result` set.
const FileList* rowAt(const VeskManager& m, int index, int& result)
{
    result = !m.fileTable ? EXTRACT_NO_TABLE : index < 0 || index >= m.fileCount ? EXTRACT_BAD_INDEX : 0;
    return result == 0 ? m.fileTable[index] : nullptr;
}

std::string failureReason(const FileList* row, int result, const std::string& precise)
{
    if (!precise.empty())
        return precise;
    if (row && result == DECODE_MISSING_ARCHIVE)
        return "the archive file " + ArchiveTextToUtf8(row->veskname) + " cannot be opened";
    if (row && result == DECODE_CANNOT_MAP)
        return "the archive file " + ArchiveTextToUtf8(row->veskname) + " cannot be mapped";
    return ExtractResultText(result);
}

// The archive files of one run, each mapped when a row first needs it and let go when
// the run ends. Used on the calling thread only; the workers read the mappings.
class RunArchives {
public:
    // A run mostly reads an archive from start to end. Whatever lies before a finished
    // row is let go in large steps, so the pages of a large archive do not all stay
    // mapped in until the end; a page still wanted is faulted in again from the cache.
    void Passed(ArchiveMapping* mapping, uint64_t position)
    {
        const uint64_t kStep = uint64_t(32) << 20;
        uint64_t& releasedUpTo = released[mapping];
        if (position >= releasedUpTo + kStep) {
            memrelease(mapping->View(), releasedUpTo, position - releasedUpTo);
            releasedUpTo = position;
        }
    }

    ArchiveMapping* Get(const ArchiveFile& file, int& result)
    {
        auto it = files.find(file);
        if (it == files.end()) {
            Opened opened{std::make_unique<ArchiveMapping>(), 0};
            opened.result = opened.mapping->Open(file.path, file.exactName);
            it = files.emplace(file, std::move(opened)).first;
        }
        result = it->second.result;
        return result == DECODE_OK ? it->second.mapping.get() : nullptr;
    }

private:
    struct Opened {
        std::unique_ptr<ArchiveMapping> mapping;
        int result;
    };
    std::map<ArchiveFile, Opened> files;
    std::map<ArchiveMapping*, uint64_t> released;
};

// Rows that write the same output file take turns in table order, so that the last of
// them decides what the file holds, as when rows run one after the other; two writers at
// once would tear it. A turn is taken on the calling thread, as rows are prepared in
// order; workers wait for it. The queue hands rows out in order, so the row a worker
// waits for has already been handed out and is being worked on.
class OutputTurns {
public:
    struct Path {
        std::mutex mutex;
        std::condition_variable next;
        size_t issued = 0;
        size_t serving = 0;
    };
    struct Turn {
        std::shared_ptr<Path> path;
        size_t ticket = 0;
        void Wait()
        {
            if (!path)
                return;
            std::unique_lock<std::mutex> lock(path->mutex);
            path->next.wait(lock, [&] { return path->serving == ticket; });
        }
        void Done()
        {
            if (!path)
                return;
            {
                std::lock_guard<std::mutex> lock(path->mutex);
                ++path->serving;
            }
            path->next.notify_all();
        }
    };

    Turn Take(const std::string& outPath)
    {
        std::shared_ptr<Path>& path = paths[outPath];
        if (!path)
            path = std::make_shared<Path>();
        std::lock_guard<std::mutex> lock(path->mutex);
        return Turn{path, path->issued++};
    }
    // Forgets a path once no row holds a turn on it, so the table stays as small as the
    // rows in flight.
    void Reported(const std::string& outPath, const Turn& turn)
    {
        if (!turn.path)
            return;
        auto it = paths.find(outPath);
        std::lock_guard<std::mutex> lock(turn.path->mutex);
        if (it != paths.end() && it->second == turn.path && turn.path->issued == turn.path->serving)
            paths.erase(it);
    }

private:
    std::unordered_map<std::string, std::shared_ptr<Path>> paths;
};

// One row between its preparation and its report.
struct Slot {
    BatchRowResult row;
    const FileList* entry = nullptr;
    ArchiveMapping* archive = nullptr;   // null when the row failed before decoding
    EntryJob job;
    EntryOutcome outcome;
    OutputTurns::Turn turn;
};

unsigned threadCount(unsigned asked, size_t rows)
{
    unsigned n = asked ? asked : std::max(1u, std::thread::hardware_concurrency());
    n = std::min(n, kMaxThreads);
    return unsigned(std::min<size_t>(n, std::max<size_t>(rows, 1)));
}

} // namespace

BatchSummary RunBatch(VeskManager& m, const std::vector<int>& rows, const BatchOptions& o, BatchObserver* observer)
{
    BatchSummary summary;
    ByteBudget budget(o.maxBytesInFlight);
    RunArchives archives;
    OutputTurns turns;
    OrderedPool pool;
    pool.threads = threadCount(o.threads, rows.size());
    pool.window = pool.threads * kRowsAheadPerThread;
    std::vector<Slot> slots(pool.window);

    pool.prepare = [&](size_t item) {
        Slot& s = slots[item % slots.size()];
        s = Slot();
        s.row.index = rows[item];
        s.entry = rowAt(m, s.row.index, s.row.result);
        if (!s.entry)
            return;
        s.job = JobForRow(*s.entry, o.decompress, o.convertBitmaps);
        s.job.budget = &budget;
        if (!o.checkOnly && !OutputPathFor(s.entry->filename, o.outputDir, s.row.outPath)) {
            s.row.result = DECODE_WRITE_FAILED;
            return;
        }
        s.archive = archives.Get(archiveFileFor(m, *s.entry), s.row.result);
        if (s.archive && !o.checkOnly)
            s.turn = turns.Take(s.row.outPath);
    };
    pool.work = [&](size_t item) {
        Slot& s = slots[item % slots.size()];
        if (!s.archive)
            return;
        if (o.checkOnly) {
            DecodeEntry(*s.archive, s.job, nullptr, s.outcome);
        } else {
            FileOutput out(s.row.outPath, false, &m.guard);
            s.turn.Wait();
            DecodeEntry(*s.archive, s.job, &out, s.outcome);
            s.turn.Done();
        }
        s.row.result = s.outcome.result;
        if (s.row.result != DECODE_WRITE_FAILED)
            s.row.bytes = s.outcome.bytes;
    };
    pool.report = [&](size_t item) {
        Slot& s = slots[item % slots.size()];
        if (s.archive && s.outcome.readLength > 0)
            archives.Passed(s.archive, s.outcome.readFrom);
        turns.Reported(s.row.outPath, s.turn);
        const char* name = s.entry ? s.entry->filename : "";
        if (!o.checkOnly && s.entry)
            *GetLogger() << "Extracting " << HtmlEscape(name) << "<br>\n";
        LogEntryNotes(s.outcome);
        if (s.row.result < 0) {
            s.row.reason = failureReason(s.entry, s.row.result, s.outcome.reason);
            std::string line = std::string(o.checkOnly ? "Unable to decode " : "Unable to extract ") +
                               ArchiveTextToUtf8(name) + ": " + s.row.reason;
            GetLogger()->WriteError(HtmlEscape(line.c_str()).c_str());
            ++summary.failed;
            if (s.row.result == DECODE_MISSING_ARCHIVE)
                ++summary.missing;
        }
        if (o.checkOnly)
            s.row.outPath.clear();
        ++summary.done;
        if (observer)
            observer->RowDone(s.row);
    };
    pool.stop = [&] { return observer && observer->StopRequested(); };

    summary.stopped = pool.Run(rows.size()) < rows.size();
    return summary;
}

int DecodeRowToMemory(VeskManager& m, int index, bool decompress, bool convertBitmaps, uint64_t limit,
                      std::vector<unsigned char>& out, bool& truncated, std::string& reason)
{
    out.clear();
    truncated = false;
    reason.clear();
    int result;
    const FileList* row = rowAt(m, index, result);
    if (!row) {
        reason = failureReason(row, result, "");
        return result;
    }
    ArchiveMapping archive;
    ArchiveFile file = archiveFileFor(m, *row);
    result = archive.Open(file.path, file.exactName);
    if (result != DECODE_OK) {
        reason = failureReason(row, result, "");
        return result;
    }
    MemoryOutput sink(out, limit);
    EntryOutcome outcome;
    result = DecodeEntry(archive, JobForRow(*row, decompress, convertBitmaps), &sink, outcome);
    LogEntryNotes(outcome);
    truncated = sink.truncated;
    if (result < 0)
        reason = failureReason(row, result, outcome.reason);
    return result;
}
