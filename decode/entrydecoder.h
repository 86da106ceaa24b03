#ifndef VEZ_DECODE_ENTRYDECODER_H
#define VEZ_DECODE_ENTRYDECODER_H

// Locating, bounding and decoding one entry in a mapped archive file: the one
// implementation behind the per-entry decoder (CDecompressor), the in-memory decode of a
// row and the batch path. It writes neither the log nor the console itself beyond the
// lines a job asks for; what went wrong comes back as notes, which the caller logs on
// its own thread.

#include <cstdint>
#include <string>
#include <vector>

#include "support/memmapper.h"

class ArchiveGuard;
class ByteBudget;

enum class EntryKind { Stored, Lzo, Zlib };

// The archive file that holds entries, open and mapped whole.
class ArchiveMapping {
public:
    ArchiveMapping() = default;
    ~ArchiveMapping() { Release(); }
    ArchiveMapping(const ArchiveMapping&) = delete;
    ArchiveMapping& operator=(const ArchiveMapping&) = delete;

    // The two steps of Open, for a caller that reports between them. `exactName`: the
    // file of exactly this name (the opened archive), else letter case is ignored.
    bool OpenFile(const std::string& path, bool exactName);
    bool Map();   // false with a log line when the open file cannot be mapped
    // DECODE_OK, DECODE_MISSING_ARCHIVE or DECODE_CANNOT_MAP.
    int Open(const std::string& path, bool exactName);
    // Unmaps and closes; the path and size stay known for messages.
    void Release();

    bool Mapped() const { return view != nullptr; }
    const std::string& Path() const { return path; }
    uint32_t Size() const { return size; }
    const unsigned char* View() const { return view; }

private:
    std::string path;
    ZRFILE file{-1, 0};
    const unsigned char* view = nullptr;
    uint32_t size = 0;
};

// Where the output of an entry goes.
class EntryOutput {
public:
    virtual ~EntryOutput() = default;
    // The entry's bytes, as they are to be written.
    virtual int Bytes(const unsigned char* data, uint64_t length) = 0;
    // A game bitmap to convert; its header has been checked against the bytes there.
    virtual int Bitmap(unsigned width, unsigned height, const unsigned char* pixels) = 0;
    // The output named in messages.
    virtual std::string Name() const = 0;
    // Whether the output must not be created at all (it would replace an archive).
    virtual bool Refused() const { return false; }
};

// An output file. Refuses (DECODE_WRITE_FAILED) to create a file that `guard` protects.
class FileOutput : public EntryOutput {
public:
    FileOutput(std::string path, bool consoleLines, const ArchiveGuard* guard = nullptr)
        : path(std::move(path)), consoleLines(consoleLines), guard(guard) {}
    int Bytes(const unsigned char* data, uint64_t length) override;
    int Bitmap(unsigned width, unsigned height, const unsigned char* pixels) override;
    std::string Name() const override { return path; }
    bool Refused() const override;

private:
    std::string path;
    bool consoleLines;
    const ArchiveGuard* guard;
};

// The output kept in memory, at most `limit` bytes of it.
class MemoryOutput : public EntryOutput {
public:
    MemoryOutput(std::vector<unsigned char>& out, uint64_t limit) : out(out), limit(limit) { out.clear(); }
    int Bytes(const unsigned char* data, uint64_t length) override;
    int Bitmap(unsigned width, unsigned height, const unsigned char* pixels) override;
    std::string Name() const override { return "memory"; }
    // Whether the whole output was longer than the limit.
    bool truncated = false;

private:
    void keep(const unsigned char* data, uint64_t length);
    std::vector<unsigned char>& out;
    uint64_t limit;
};

struct EntryJob {
    EntryKind kind = EntryKind::Stored;
    uint32_t offset = 0;          // from the archive's data base
    uint32_t size = 0;            // the row's size
    bool convertBitmap = false;   // the output is a game bitmap to be converted to BMP
    bool consoleLines = false;    // the per-entry decoder's console lines
    // Let go of the archive once a compressed entry is decoded, before its output is
    // written (the per-entry decoder maps per call; a run's shared mapping stays).
    bool releaseEarly = false;
    ByteBudget* budget = nullptr; // held for the decode buffer while it lives
};

struct EntryNote {
    bool error;          // otherwise a warning
    std::string text;    // plain text, escaped when it is logged
};

struct EntryOutcome {
    int result = 0;
    std::vector<EntryNote> notes;   // in the order they arose
    std::string reason;             // more precise than the result's own text, or ""
    uint64_t bytes = 0;             // bytes of the output (written, or decoded with no output)
    uint64_t readFrom = 0;          // the bytes of the archive the entry was read from
    uint64_t readLength = 0;
};

// Decodes the entry of `job` in the mapped archive `a` into `out`; with no `out`, decodes
// and checks only. Results: 0, -3, -4, -5, or the output's failure.
int DecodeEntry(ArchiveMapping& a, const EntryJob& job, EntryOutput* out, EntryOutcome& outcome);

// The notes of an outcome into the log.
void LogEntryNotes(const EntryOutcome& outcome);

// The data base of the archive in `view`: DECODE_OK with `base` set, or
// DECODE_OUTSIDE_ARCHIVE when the table, or a record read before the first Data record,
// does not lie within `viewSize` bytes.
int DataSectionOffset(const unsigned char* view, uint32_t viewSize, uint32_t& base);

#endif
