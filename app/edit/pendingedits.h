// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_EDIT_PENDINGEDITS_H
#define VEZ_APP_EDIT_PENDINGEDITS_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/edit/rownames.h"
#include "engine/archivewriter.h"
#include "engine/status.h"

typedef std::vector<unsigned char> EditBytes;

// One row of the archive as the pending changes leave it. Rows keep their numbers while
// changes are pending: the archive's own rows first, as the reader numbers them, then the
// rows added, in the order they were added.
struct PendingRow {
    std::string name;                            // the name it will be saved under
    std::string originalName;                    // the archive's name; "" for an added row
    std::shared_ptr<const EditBytes> content;    // new content; null keeps the archive's own
    WriteMethod method = WriteMethod::Zlib;      // how an added row is stored
    bool added = false;
    bool removed = false;

    bool Renamed() const { return !added && name != originalName; }
    bool Replaced() const { return !added && content != nullptr; }
    bool Changed() const { return added || removed || Renamed() || Replaced(); }
};

// What a row shows of its pending change; a removed row shows only that.
enum class RowMark { None, Replaced, Added, Renamed, ReplacedRenamed, Removed };

// A file to be added: its entry's name and decoded content.
struct NewEntry {
    std::string name;
    EditBytes content;
};

// The changes made to an open archive and not yet saved, with their undo history. Every
// change is checked by the core's writer when it is made, so a change that is accepted
// here is one the save can write; a refused change leaves everything as it was. Undoing
// every step gives back the archive exactly as opened: no row changed, nothing to save.
class PendingEdits {
public:
    PendingEdits();
    ~PendingEdits();
    PendingEdits(const PendingEdits&) = delete;
    PendingEdits& operator=(const PendingEdits&) = delete;

    // Reads the archive at `path` and forgets every change and all history.
    Status Open(const std::string& path);
    // Forgets the archive.
    void Close();
    bool IsOpen() const { return open; }
    const std::string& Path() const;

    int BaseCount() const { return baseCount; }
    int RowCount() const { return int(rows.size()); }
    // Null outside the rows.
    const PendingRow* Row(int row) const;
    RowMark MarkOf(int row) const;
    // The row now named `name` (removed rows excepted), or -1.
    int Find(const std::string& name) const;
    // The same, with ASCII letters in any case: the game takes such names for one file.
    int FindSame(const std::string& name) const;
    // Rows that differ from the archive as opened.
    int ChangeCount() const;
    bool Changed() const { return ChangeCount() > 0; }

    // One undoable step each.
    // New content for a row; the same bytes as the archive's own are no change.
    Status Replace(int row, EditBytes content);
    // New rows; a name a row already has gives that row the file's content instead.
    // `replaced`, when given, learns which rows that happened to.
    Status Add(std::vector<NewEntry> entries, WriteMethod method = WriteMethod::Zlib,
               std::vector<int>* replaced = nullptr);
    Status Remove(const std::vector<int>& rows);
    Status Rename(int row, const std::string& newName);

    bool CanUndo() const { return done > 0; }
    bool CanRedo() const { return done < steps.size(); }
    // False when there is nothing to undo (redo).
    bool Undo();
    bool Redo();

    // Writes the changes through the core's writer. On success the archive as written is
    // the new starting point: no changes, no history. On failure everything stays pending.
    Status Save(const SaveOptions& options, SaveReport* report = nullptr);

    // The archive's own content of a row of the archive, decoded.
    Status OriginalContent(int row, EditBytes& out);

private:
    struct Op {
        enum Kind { Replace, Add, Remove, Rename } kind;
        int row = -1;
        std::string name;
        std::shared_ptr<const EditBytes> content;
        WriteMethod method = WriteMethod::Zlib;
    };
    typedef std::vector<Op> Step;

    void apply(const Op& op);
    // Live rows by name, exactly and with ASCII letters folded to lower case.
    void indexRow(int row);
    void unindexRow(int row);
    // The rows as the first `count` steps leave them.
    void replay(size_t count);
    // The change set of the rows given to the writer; the first refusal.
    Status buildChangeSet();
    // Makes one change of a new step in the writer's change set; false when only a new
    // change set can show it. `st` is the writer's answer.
    bool applyToChangeSet(const Op& op, Status& st);
    // Applies a new step, keeping it only when the writer accepts the result.
    Status commit(Step step);

    bool open = false;
    int baseCount = 0;
    // ChangeCount's answer until the rows change; -1 when it is to be counted again. The
    // title, the counts and the list each ask after every change, over every row.
    mutable int changeCount = -1;
    // A deque: rows added to a large archive go on the end without moving the others.
    std::deque<PendingRow> rows;
    RowNames<std::deque<PendingRow>, false> byName{rows};
    RowNames<std::deque<PendingRow>, true> byFolded{rows};
    std::vector<Step> steps;
    size_t done = 0;
    std::unique_ptr<ArchiveEditor> editor;
};

// The content an entry named `entryName` gets from a file's bytes: for a bitmap entry a
// Windows BMP or a PNG becomes a game bitmap, as the core's import makes it (keeping the
// unexamined bytes of `original`, the game bitmap it replaces, when given). `note` tells of
// an alpha channel dropped. False with `reason` for a picture that cannot be converted.
bool EntryContentFromFile(const std::string& entryName, EditBytes bytes, bool fullRange, const EditBytes* original,
                          EditBytes& out, std::string& note, std::string& reason);

// The whole file at `path`; false with the system's reason.
bool ReadWholeFile(const std::string& path, EditBytes& out, std::string& reason);

#endif
