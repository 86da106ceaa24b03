// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ENGINE_ENTRYDECODER_H
#define VEZ_ENGINE_ENTRYDECODER_H

// Locating, bounding and decoding one entry in a mapped archive file: the one
// implementation behind every way an entry is taken out (one entry, a run over many
// rows, in memory). It writes neither the log nor the console; what went wrong comes
// back as notes and the console lines a job asks for come back as text, so that the
// caller puts them out on its own thread and in its own order.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/bitmap.h"
#include "engine/outputfile.h"
#include "engine/status.h"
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
    // ArchiveMissing or CannotMap, with the system's errno. Map puts the log line of a
    // failure into `failureLine` when given, instead of logging it.
    Status OpenFile(const std::string& path, bool exactName);
    Status Map(std::string* failureLine = nullptr);
    Status Open(const std::string& path, bool exactName);
    // Unmaps and closes; the path and size stay known for messages.
    void Release();

    bool Mapped() const { return view != nullptr; }
    const std::string& Path() const { return path; }
    uint32_t Size() const { return size; }
    const unsigned char* View() const { return view; }
    // Where entry offsets count from, read once from the section table when mapped:
    // OutsideArchive when the table does not lie inside the file.
    const Status& DataBaseStatus() const { return baseStatus; }
    uint32_t DataBase() const { return base; }

private:
    std::string path;
    Status baseStatus;
    uint32_t base = 0;
    ZRFILE file{-1, 0};
    const unsigned char* view = nullptr;
    uint32_t size = 0;
};

// Where the output of an entry goes.
class EntryOutput {
public:
    virtual ~EntryOutput() = default;
    // The entry's bytes, as they are to be written.
    virtual Status Bytes(const unsigned char* data, uint64_t length) = 0;
    // A game bitmap to convert into the picture file `picture` asks for; its header has
    // been checked against the bytes there, and `pixels` lies just past it, 8 bytes into
    // the entry. `bytes`: the size of the picture file made.
    virtual Status Bitmap(unsigned width, unsigned height, const unsigned char* pixels,
                          const PictureOptions& picture, uint64_t& bytes) = 0;
    // The output named in messages.
    virtual std::string Name() const = 0;
    // The output named in messages when the entry's bytes are kept as they lie instead
    // of the picture asked for.
    virtual std::string BytesName() const { return Name(); }
    // Whether the output must not be created at all (it would replace an archive).
    virtual bool Refused() const { return false; }
    // Lets go of an output left half made: a file is removed.
    virtual void Abandon() {}
};

// An output file. Refuses (ReplacesArchive) to create a file that `guard` protects.
// `bytesPath`, when given, is where the entry's bytes go when they are written as they
// lie, so that a picture that cannot be converted keeps a name that fits its bytes.
class FileOutput : public EntryOutput {
public:
    FileOutput(std::string path, const ArchiveGuard* guard = nullptr, std::string bytesPath = std::string())
        : path(std::move(path)), bytesPath(std::move(bytesPath)), guard(guard) {}
    Status Bytes(const unsigned char* data, uint64_t length) override;
    Status Bitmap(unsigned width, unsigned height, const unsigned char* pixels, const PictureOptions& picture,
                  uint64_t& bytes) override;
    std::string Name() const override { return path; }
    std::string BytesName() const override { return bytesPath.empty() ? path : bytesPath; }
    bool Refused() const override;
    void Abandon() override;
    // The file last created or tried, or the output path while none has been.
    const std::string& Written() const { return written.empty() ? path : written; }

private:
    std::string path;
    std::string bytesPath;
    std::string written;
    const ArchiveGuard* guard;
    std::unique_ptr<OutputFile> file;   // while one is being written
};

// The output kept in memory, at most `limit` bytes of it.
class MemoryOutput : public EntryOutput {
public:
    MemoryOutput(std::vector<unsigned char>& out, uint64_t limit) : out(out), limit(limit) { out.clear(); }
    Status Bytes(const unsigned char* data, uint64_t length) override;
    Status Bitmap(unsigned width, unsigned height, const unsigned char* pixels, const PictureOptions& picture,
                  uint64_t& bytes) override;
    std::string Name() const override { return "memory"; }
    uint64_t Limit() const { return limit; }
    // Whether the whole output was longer than the limit.
    bool truncated = false;

private:
    void keep(const unsigned char* data, uint64_t length);
    std::vector<unsigned char>& out;
    uint64_t limit;
};

// The output kept in memory for a window to show: a game bitmap as RGB pixels, anything
// else as at most `limit` bytes. A picture whose pixels would take more than `limit` bytes
// is not converted: its entry's own bytes are kept instead, as many as `limit` allows.
class PixelOutput : public EntryOutput {
public:
    PixelOutput(RgbImage& picture, std::vector<unsigned char>& bytes, uint64_t limit)
        : picture(picture), bytes(bytes, limit) {}
    Status Bytes(const unsigned char* data, uint64_t length) override;
    Status Bitmap(unsigned width, unsigned height, const unsigned char* pixels, const PictureOptions& options,
                  uint64_t& made) override;
    std::string Name() const override { return "memory"; }
    // More was there than was kept: bytes past the limit, or a picture too large.
    bool Truncated() const { return tooLarge || bytes.truncated; }
    bool TooLarge() const { return tooLarge; }

private:
    RgbImage& picture;
    MemoryOutput bytes;
    bool tooLarge = false;
};

struct EntryJob {
    EntryKind kind = EntryKind::Stored;
    uint32_t offset = 0;          // from the archive's data base
    uint32_t size = 0;            // the row's size
    bool convertBitmap = false;   // the output is a game bitmap to be converted
    PictureOptions picture;       // what a converted game bitmap becomes
    bool consoleLines = false;    // keep the console lines of writing an entry in the outcome
    ByteBudget* budget = nullptr; // held for the decode buffer while it lives
};

struct EntryNote {
    bool error;          // otherwise a warning
    std::string text;    // plain text, escaped when it is logged
};

struct EntryOutcome {
    Status status;
    std::vector<EntryNote> notes;   // in the order they arose
    std::vector<std::string> console;  // when the job asks for them, each with its line end
    uint64_t bytes = 0;             // bytes of the output (written, or decoded with no output)
    uint64_t readFrom = 0;          // the bytes of the archive the entry was read from
    uint64_t readLength = 0;
};

// Decodes the entry of `job` in the mapped archive `a` into `out`; with no `out`, decodes
// and checks only. Ok, LzoInit, Damaged, BadPicture, OutsideArchive, ArchiveChanged (the
// file was shortened under the mapping: nothing of the output is left), or the output's
// failure.
const Status& DecodeEntry(ArchiveMapping& a, const EntryJob& job, EntryOutput* out, EntryOutcome& outcome);

// The notes of an outcome into the log.
void LogEntryNotes(const EntryOutcome& outcome);

// The data base of the archive in `view`: true with `base` set, or false when the
// table, or a record read before the first Data record, does not lie within `viewSize`
// bytes.
bool DataSectionOffset(const unsigned char* view, uint32_t viewSize, uint32_t& base);

#endif
