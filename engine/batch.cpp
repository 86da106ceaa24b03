// SPDX-License-Identifier: GPL-2.0-or-later
// The batch path: many rows of an open archive, each archive file mapped once per run.
#include "engine/batch.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <cerrno>
#include <sys/stat.h>

#include "engine/archiveguard.h"
#include "engine/bytebudget.h"
#include "engine/rowdecode.h"
#include "format/safename.h"
#include "support/logger.h"
#include "support/memmapper.h"
#include "support/orderedpool.h"

namespace {

const unsigned kMaxThreads = 64;
// Rows between being prepared and being reported, per thread: enough that a thread
// never waits for a slow neighbour to be reported before it gets more work, nor for the
// calling thread while it is busy elsewhere for a moment (a window repainting its
// progress dialog), since small rows take only microseconds each.
const size_t kRowsAheadPerThread = 64;

// The row at `index`, or null with `status` set.
const TableRow* rowAt(const ArchiveTable& t, int index, Status& status)
{
    if (!t.Loaded()) {
        status = Status(Code::NoArchive);
        return nullptr;
    }
    const TableRow* row = t.Row(index);
    status = row ? Status() : Status(Code::NoSuchRow);
    return row;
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

    // A file that could not be opened or mapped is tried again by the next row that needs
    // it: the user may have put it back meanwhile. `failureLine` gets the mapper's log
    // line of a failed mapping, for the row to log among its own lines.
    ArchiveMapping* Get(const ArchiveFile& file, Status& status, std::string& failureLine)
    {
        auto it = files.find(file);
        if (it == files.end()) {
            auto mapping = std::make_unique<ArchiveMapping>();
            status = mapping->OpenFile(file.path, file.exactName);
            if (status.Ok())
                status = mapping->Map(&failureLine);
            if (!status.Ok())
                return nullptr;
            it = files.emplace(file, std::move(mapping)).first;
        }
        status = Status();
        return it->second.get();
    }

private:
    std::map<ArchiveFile, std::unique_ptr<ArchiveMapping>> files;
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
    ArchiveMapping* archive = nullptr;   // null when the row failed before decoding
    EntryJob job;
    std::string bytesPath;               // where a picture's bytes go unconverted, "" for outPath
    std::string written;                 // the file the row wrote, when not outPath
    EntryOutcome outcome;
    OutputTurns::Turn turn;
};

unsigned threadCount(unsigned asked, size_t rows)
{
    unsigned n = asked ? asked : std::max(1u, std::thread::hardware_concurrency());
    n = std::min(n, kMaxThreads);
    return unsigned(std::min<size_t>(n, std::max<size_t>(rows, 1)));
}

// Whether a failed write will fail every later row as well, so the run had better stop.
bool lastingWriteFailure(const Status& status, const std::string& outputDir)
{
    if (status.code != Code::WriteFailed)
        return false;
    switch (status.error) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
        return true;
    case ENOENT: {
        // The folder is gone (a file in its place is told row by row, as any other
        // output in the way is).
        struct stat st;
        return ::stat(outputDir.empty() ? "." : outputDir.c_str(), &st) != 0;
    }
    default:
        return false;
    }
}

// The output names of one run under Skip or KeepBoth: a name is taken when a file (or
// anything else) is there, or when an earlier row of the run has already claimed it,
// so that two rows of one name in one run meet the policy as if run one after another.
class ClaimedNames {
public:
    bool Taken(const std::string& path) const
    {
        struct stat st;
        return claimed.count(path) != 0 || ::lstat(path.c_str(), &st) == 0;
    }
    void Claim(const std::string& path) { claimed.insert(path); }

private:
    std::unordered_set<std::string> claimed;
};

// Where a row's bytes go when its picture cannot be converted and they are written as
// they lie: under the entry's own name when the picture's name is another (a PNG), so
// that the name fits the bytes. A name that is taken is left alone, unless the run
// replaces files: the bytes then go beside it under the first free name.
std::string BytesPathFor(const char* filename, const BatchOptions& o, const std::string& outPath,
                         const EntryJob& job, const ClaimedNames& claimed)
{
    std::string own;
    if (!job.convertBitmap || !o.outputFile.empty() || !OutputPathFor(filename, o.outputDir, own) || own == outPath)
        return std::string();
    if (o.existing == ExistingFiles::Overwrite)
        return own;
    return FreeOutputName(own, [&](const std::string& p) { return claimed.Taken(p); });
}

} // namespace

std::string FreeOutputName(const std::string& path, const std::function<bool(const std::string&)>& taken)
{
    if (!taken(path))
        return path;
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A leading dot starts a name, not an extension.
    if (dot == std::string::npos || dot <= nameStart)
        dot = path.size();
    std::string stem = path.substr(0, dot), ext = path.substr(dot);
    for (unsigned n = 2;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        if (!taken(candidate))
            return candidate;
    }
}

Status RowFailure(const TableRow* row, Status status)
{
    if (row && status.detail.empty()) {
        if (status.code == Code::ArchiveMissing)
            status.detail = "the archive file " + ArchiveTextToUtf8(row->veskname) + " cannot be opened";
        else if (status.code == Code::CannotMap)
            status.detail = "the archive file " + ArchiveTextToUtf8(row->veskname) + " cannot be mapped";
    }
    return status;
}

std::string RowFailureLine(bool checkOnly, const char* name, const std::string& reason)
{
    return std::string(checkOnly ? "Unable to decode " : "Unable to extract ") + ArchiveTextToUtf8(name) + ": " +
           reason;
}

BatchSummary RunBatch(const ArchiveTable& table, const std::vector<int>& rows, const BatchOptions& o,
                      BatchObserver* observer)
{
    BatchSummary summary;
    ByteBudget budget(o.maxBytesInFlight);
    RunArchives archives;
    OutputTurns turns;
    ClaimedNames claimed;
    OrderedPool pool;
    pool.threads = threadCount(o.threads, rows.size());
    pool.window = pool.threads * kRowsAheadPerThread;
    std::vector<Slot> slots(pool.window);

    pool.prepare = [&](size_t item) {
        Slot& s = slots[item % slots.size()];
        s = Slot();
        s.row.index = rows[item];
        s.row.row = rowAt(table, s.row.index, s.row.status);
        if (!s.row.row)
            return;
        const TableRow& entry = *s.row.row;
        s.job = JobForRow(entry, o.decompress, o.convertBitmaps, o.picture);
        s.job.budget = &budget;
        s.job.consoleLines = o.consoleLines;
        s.row.kind = s.job.kind;
        s.row.archive = table.FileOf(entry);
        if (!o.checkOnly) {
            bool fits = o.outputFile.empty() ? OutputPathFor(entry.filename, o.outputDir, s.row.outPath, s.job)
                                             : OutputPathFits(s.row.outPath = o.outputFile);
            if (fits && o.existing == ExistingFiles::Skip) {
                if (claimed.Taken(s.row.outPath)) {
                    s.row.skipped = true;
                    return;
                }
                claimed.Claim(s.row.outPath);
            } else if (fits && o.existing == ExistingFiles::KeepBoth) {
                s.row.outPath =
                    FreeOutputName(s.row.outPath, [&](const std::string& p) { return claimed.Taken(p); });
                fits = OutputPathFits(s.row.outPath);
                claimed.Claim(s.row.outPath);
            }
            if (!fits) {
                s.row.status = Status(Code::PathTooLong);
                return;
            }
            s.bytesPath = BytesPathFor(entry.filename, o, s.row.outPath, s.job, claimed);
        }
        s.archive = archives.Get(s.row.archive, s.row.status, s.row.mapFailure);
        if (s.archive && !o.checkOnly)
            s.turn = turns.Take(s.row.outPath);
    };
    // A row whose archive file is missing is answered before later rows start.
    pool.holds = [&](size_t item) { return slots[item % slots.size()].row.status.code == Code::ArchiveMissing; };
    pool.work = [&](size_t item) {
        Slot& s = slots[item % slots.size()];
        if (!s.archive)
            return;
        if (o.checkOnly) {
            DecodeEntry(*s.archive, s.job, nullptr, s.outcome);
        } else {
            FileOutput out(s.row.outPath, &table.Guard(), s.bytesPath);
            s.turn.Wait();
            DecodeEntry(*s.archive, s.job, &out, s.outcome);
            s.turn.Done();
            if (out.Written() != s.row.outPath)
                s.written = out.Written();
        }
    };
    pool.started = [&](size_t item) {
        if (observer)
            observer->RowStarted(slots[item % slots.size()].row);
    };
    pool.report = [&](size_t item) {
        Slot& s = slots[item % slots.size()];
        if (s.archive) {
            s.row.status = s.outcome.status;
            if (s.row.status.code != Code::WriteFailed && s.row.status.code != Code::ReplacesArchive)
                s.row.bytes = s.outcome.bytes;
        }
        if (s.archive && s.outcome.readLength > 0)
            archives.Passed(s.archive, s.outcome.readFrom);
        turns.Reported(s.row.outPath, s.turn);
        if (!s.written.empty())
            s.row.outPath = s.written;
        s.row.status = RowFailure(s.row.row, s.row.status);
        s.row.console = std::move(s.outcome.console);
        const char* name = s.row.row ? s.row.row->filename : "";
        if (s.row.skipped) {
            ++summary.skipped;
            if (o.logRows)
                *GetLogger() << "Skipping " << HtmlEscape(name) << ": it is already there<br>\n";
        } else if (o.logRows) {
            if (!o.checkOnly && s.row.row)
                *GetLogger() << "Extracting " << HtmlEscape(name) << "<br>\n";
            LogEntryNotes(s.outcome);
            if (!s.row.mapFailure.empty())
                *GetLogger() << s.row.mapFailure;
            if (!s.row.status.Ok()) {
                std::string line = RowFailureLine(o.checkOnly, name, s.row.status.Text());
                GetLogger()->WriteError(HtmlEscape(line.c_str()).c_str());
            }
        } else {
            s.row.notes = std::move(s.outcome.notes);
        }
        if (!s.row.status.Ok()) {
            ++summary.failed;
            if (s.row.status.code == Code::ArchiveMissing)
                ++summary.missing;
            if (!summary.stoppedBy.Ok())
                s.row.sameAsStop = s.row.status.code == summary.stoppedBy.code &&
                                   s.row.status.error == summary.stoppedBy.error;
            else if (!o.checkOnly && lastingWriteFailure(s.row.status, o.outputDir))
                summary.stoppedBy = s.row.status;
        }
        if (o.checkOnly)
            s.row.outPath.clear();
        ++summary.done;
        if (observer)
            observer->RowDone(s.row);
    };
    pool.stop = [&] { return !summary.stoppedBy.Ok() || (observer && observer->StopRequested()); };

    if (observer)
        observer->Started(rows.size());
    summary.stopped = pool.Run(rows.size()) < rows.size();
    return summary;
}

Status DecodeToMemory(const ArchiveTable& table, int index, bool decompress, bool convertBitmaps, uint64_t limit,
                      std::vector<unsigned char>& out, bool& truncated, const PictureOptions& picture)
{
    out.clear();
    truncated = false;
    Status status;
    const TableRow* row = rowAt(table, index, status);
    if (!row)
        return status;
    ArchiveMapping archive;
    ArchiveFile file = table.FileOf(*row);
    status = archive.Open(file.path, file.exactName);
    if (!status.Ok())
        return RowFailure(row, status);
    MemoryOutput sink(out, limit);
    EntryOutcome outcome;
    DecodeEntry(archive, JobForRow(*row, decompress, convertBitmaps, picture), &sink, outcome);
    LogEntryNotes(outcome);
    truncated = sink.truncated;
    return outcome.status;
}

std::shared_ptr<ArchiveMapping> SharedArchives::Get(const ArchiveFile& file, Status& status)
{
    std::lock_guard<std::mutex> g(lock);
    std::shared_ptr<ArchiveMapping>& mapping = files[file];
    if (!mapping) {
        auto made = std::make_shared<ArchiveMapping>();
        status = made->Open(file.path, file.exactName);
        if (!status.Ok()) {
            files.erase(file);
            return nullptr;
        }
        mapping = made;
    }
    status = Status();
    return mapping;
}

void SharedArchives::Changed(const std::shared_ptr<ArchiveMapping>& mapping)
{
    std::lock_guard<std::mutex> g(lock);
    for (auto it = files.begin(); it != files.end(); ++it)
        if (it->second == mapping) {
            files.erase(it);
            return;
        }
}

void SharedArchives::Clear()
{
    std::lock_guard<std::mutex> g(lock);
    files.clear();
}

Status DecodeForView(const ArchiveTable& table, int index, uint64_t limit, bool fullRange, ShownEntry& out,
                     SharedArchives* archives)
{
    out.picture.Clear();
    out.bytes.clear();
    out.truncated = out.pictureTooLarge = false;
    Status status;
    const TableRow* row = rowAt(table, index, status);
    if (!row)
        return status;
    ArchiveFile file = table.FileOf(*row);
    std::shared_ptr<ArchiveMapping> archive;
    if (archives) {
        archive = archives->Get(file, status);
    } else {
        archive = std::make_shared<ArchiveMapping>();
        status = archive->Open(file.path, file.exactName);
    }
    if (!status.Ok())
        return RowFailure(row, status);
    PixelOutput sink(out.picture, out.bytes, limit);
    EntryOutcome outcome;
    PictureOptions colours;
    colours.fullRange = fullRange;
    DecodeEntry(*archive, JobForRow(*row, true, true, colours), &sink, outcome);
    LogEntryNotes(outcome);
    if (archives && outcome.status.code == Code::ArchiveChanged)
        archives->Changed(archive);
    out.truncated = sink.Truncated();
    out.pictureTooLarge = sink.TooLarge();
    return outcome.status;
}
