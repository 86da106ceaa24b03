// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ENGINE_ARCHIVEWRITER_H
#define VEZ_ENGINE_ARCHIVEWRITER_H

// Writing archives: a change set over an opened archive (replace, add, remove, rename),
// saved so that the original is never at risk, and new archives made from a list of files.
//
// Saving writes a temporary file beside the result (".NAME.vez-tmp-PID-XXXXXX"), flushes
// it to disk, reads it back (every row is listed, every changed entry decodes to the bytes
// put in, every unchanged entry keeps its raw bytes) and only then renames it over the
// result. Any failure removes the temporary file and leaves the original as it was.
//
// Everything of the original that this program does not interpret is kept: header bytes,
// the unread parts of section records, directory headers and entries, sections of other
// kinds, gaps between parts. Unchanged entries keep their stored bytes; nothing is
// compressed again. Parts keep their order in the file; positions and sizes are fixed up.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/status.h"

// How the content of an added entry is stored.
enum class WriteMethod { Stored, Zlib, Lzo };

// The decoded bytes of an entry: given at once, or loaded when the save needs them so that
// a large change set holds only the entries in flight. `load` runs on a worker thread of
// the save, at most once, possibly at the same time as other loads; a failure it returns
// stops the save with that status.
struct EntryContent {
    std::vector<unsigned char> bytes;
    std::function<Status(std::vector<unsigned char>& out)> load;

    EntryContent() = default;
    EntryContent(std::vector<unsigned char> b) : bytes(std::move(b)) {}
    static EntryContent Loader(std::function<Status(std::vector<unsigned char>&)> f)
    {
        EntryContent c;
        c.load = std::move(f);
        return c;
    }
};

// One entry as its directory stores it.
struct StoredEntry {
    std::string name;          // the whole stored name (a row shows at most 39 characters)
    std::string archiveFile;   // the directory's archive name; "" for the opened file
    bool here = true;          // the data lies in the opened file
    unsigned char code = 0;    // stored compression code (0 stored, 1 zlib, 2 LZO, else as stored)
    uint32_t size = 0;         // the size field
    uint32_t offset = 0;       // the offset field
    int directory = 0;         // the directory's place among the archive's directories
};

struct SaveOptions {
    std::string outPath;       // "" replaces the archive; else the result goes there
    bool backup = true;        // keep NAME.orig beside the archive on its first save
    bool dryRun = false;       // check and report, write nothing
    unsigned threads = 0;      // compression threads; 0 = one per processor
    int zlibLevel = 6;         // libdeflate's level (1..12)
    // Read-back compares every byte of unchanged entries, not only where they begin and end.
    bool compareAll = false;
    // The result is on the disk before it takes the archive's place. Scratch files that
    // are thrown away at exit need not wait for the disk.
    bool flush = true;
    // Test hook: called with the temporary file's path after it is written and flushed,
    // before it is read back. A change made here must make the save fail.
    std::function<void(const std::string& tempPath)> beforeReadBack;
};

struct SaveChange {
    enum Kind { Added, Replaced, Removed, Renamed } kind;
    std::string name;          // the entry's name after the change (before it, for Removed)
    std::string oldName;       // Renamed: the name before
    uint64_t contentBytes = 0; // Added, Replaced: decoded bytes put in
    uint64_t storedBytes = 0;  // Added, Replaced: bytes in the archive (0 on a dry run)
};

struct SaveReport {
    std::vector<SaveChange> changes;     // rows in table order, then additions
    std::string writtenPath;             // "" when nothing was written
    std::string backupPath;              // NAME.orig when this save made it
    uint64_t oldSize = 0, newSize = 0;   // newSize 0 on a dry run
    std::vector<std::string> leftovers;  // temporary files of killed runs, removed
    bool unchanged = false;              // no changes: nothing written (unless outPath)
};

class ArchiveEditor {
public:
    ArchiveEditor();
    ~ArchiveEditor();
    ArchiveEditor(const ArchiveEditor&) = delete;
    ArchiveEditor& operator=(const ArchiveEditor&) = delete;

    // Reads the archive at `path` (CannotOpen, NotAnArchive, ArchiveDamaged). Rows are
    // numbered as the reader numbers them: directories in section order, entries in order.
    // Nothing is written until Save, which also removes temporary files that a killed save
    // left beside the result (see Leftovers).
    Status Open(const std::string& path);
    const std::string& Path() const;
    int RowCount() const;
    // Null outside the table.
    const StoredEntry* Entry(int row) const;
    // The first row holding exactly `name` (whole stored name), or -1.
    int Find(const std::string& name) const;
    // The decoded content of a row, as the change set would leave it.
    Status Content(int row, std::vector<unsigned char>& out) const;

    // The change set. Each call checks what it can at once and refuses with a reason
    // (NoSuchRow, BadName, OtherArchive naming the file, ...); a refused call changes nothing.
    // Row numbers stay those of the archive as opened.
    // New content for a row; its compression method is kept (unknown codes store it as is).
    // Bytes equal to what the entry holds are no change (the stored bytes stay as they are).
    Status Replace(int row, EntryContent content);
    // A new entry; a name the archive holds already replaces that entry's content instead
    // (with `method` ignored, the entry's own is kept).
    Status Add(const std::string& name, EntryContent content, WriteMethod method = WriteMethod::Zlib);
    Status Remove(int row);
    Status Rename(int row, const std::string& newName);
    bool Changed() const;
    void Discard();   // forgets the change set

    // Writes the change set. With no changes and no outPath nothing is touched.
    // ArchiveTooLarge before anything is written; WriteFailed with errno; ReadBackFailed.
    Status Save(const SaveOptions& options, SaveReport* report = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

struct NewArchiveEntry {
    std::string name;
    EntryContent content;
    WriteMethod method = WriteMethod::Zlib;
};

// A new archive at `path` (an existing file there is replaced, safely, as by Save):
// header, the entries' data, its section table and one directory of version 65538 listing
// them in byte order of their names (so later additions keep that order). Names are checked as by Add; a name given twice is refused.
// options.outPath and options.backup are not used.
Status CreateArchive(const std::string& path, std::vector<NewArchiveEntry> entries, const SaveOptions& options,
                     SaveReport* report = nullptr);

// Whether `name` can be an entry's name: Ok, or BadName with the reason (empty, longer
// than the 39 characters a row holds, a zero byte, '/', '\\', control characters, or a
// name extraction would have to change to write it safely).
Status CheckEntryName(const std::string& name);

// Temporary files of saves of `archivePath`, ".NAME.vez-tmp-PID-XXXXXX" in its folder.
bool IsTemporaryFileOf(const std::string& archivePath, const std::string& fileName);
// Removes those whose process is gone, and lists them in `removed`; `kept` lists those
// whose save is still running (or that cannot be removed).
void Leftovers(const std::string& archivePath, std::vector<std::string>& removed, std::vector<std::string>* kept = nullptr);

#endif
