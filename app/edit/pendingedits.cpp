// SPDX-License-Identifier: GPL-2.0-or-later
// The window's pending changes to an archive: rows as they will be saved, undo and redo.
#include "app/edit/pendingedits.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "codec/pictureimport.h"
#include "format/filetypes.h"

// The editor starts empty rather than null, so Path() and the other calls through it have an
// object to use before any Open.
PendingEdits::PendingEdits() : editor(new ArchiveEditor) {}

PendingEdits::~PendingEdits() = default;

Status PendingEdits::Open(const std::string& where)
{
    // `where` may be this object's own path, which Close forgets.
    const std::string path = where;
    // Close runs before the new archive is read, so a failed Open leaves nothing open: no rows, no
    // history, and an empty editor.
    Close();
    std::unique_ptr<ArchiveEditor> fresh(new ArchiveEditor);
    Status st = fresh->Open(path);
    if (!st.Ok())
        return st;
    // The new editor replaces the old one only once its archive has been read.
    editor = std::move(fresh);
    open = true;
    baseCount = editor->RowCount();
    // With the history just cleared, this only builds one row per stored entry and indexes them.
    replay(0);
    return Status();
}

void PendingEdits::Close()
{
    open = false;
    baseCount = 0;
    changeCount = -1;
    rows.clear();
    byName.Clear();
    byFolded.Clear();
    steps.clear();
    done = 0;
    // The empty editor keeps Path() answering after the archive is forgotten.
    editor.reset(new ArchiveEditor);
}

const std::string& PendingEdits::Path() const { return editor->Path(); }

const PendingRow* PendingEdits::Row(int row) const
{
    return row >= 0 && row < RowCount() ? &rows[size_t(row)] : nullptr;
}

RowMark PendingEdits::MarkOf(int row) const
{
    const PendingRow* r = Row(row);
    if (!r)
        return RowMark::None;
    // Removed is tested first, so a removed row shows only that. Added comes before the replaced
    // cases, although Replaced() and Renamed() are already false for an added row.
    if (r->removed)
        return RowMark::Removed;
    if (r->added)
        return RowMark::Added;
    if (r->Replaced())
        return r->Renamed() ? RowMark::ReplacedRenamed : RowMark::Replaced;
    return r->Renamed() ? RowMark::Renamed : RowMark::None;
}

int PendingEdits::Find(const std::string& name) const
{
    return byName.Find(name);
}

int PendingEdits::FindSame(const std::string& name) const
{
    return byFolded.Find(name);
}

void PendingEdits::indexRow(int row)
{
    const PendingRow& r = rows[size_t(row)];
    // Removed rows stay out of both indexes, which is why Find and FindSame never return them.
    if (r.removed)
        return;
    // An archive may list a name twice; the first row answers for it, as the writer's does.
    byName.Insert(row);
    byFolded.Insert(row);
}

void PendingEdits::unindexRow(int row)
{
    byName.Erase(row);
    byFolded.Erase(row);
}

int PendingEdits::ChangeCount() const
{
    // The cached count is reused until apply, replay or Close sets it back to -1.
    if (changeCount >= 0)
        return changeCount;
    int n = 0;
    for (const PendingRow& r : rows)
        // A row added and then removed again leaves nothing to save.
        if (r.Changed() && !(r.added && r.removed))
            ++n;
    changeCount = n;
    return n;
}

void PendingEdits::apply(const Op& op)
{
    // Every kind of change can alter the count, so the cache is dropped before the switch.
    changeCount = -1;
    switch (op.kind) {
    case Op::Replace:
        // Null content returns the row to the archive's own bytes. Replace uses this when the new
        // bytes match the original.
        rows[size_t(op.row)].content = op.content;
        break;
    case Op::Add: {
        PendingRow r;
        r.name = op.name;
        r.content = op.content;
        r.method = op.method;
        r.added = true;
        rows.push_back(std::move(r));
        // The new row's number is baseCount plus the number of rows added before it. Replay adds
        // them in the same order, so later steps that name it by number still find it.
        indexRow(int(rows.size()) - 1);
        break;
    }
    case Op::Remove:
        // The index reads a row's name through the rows themselves, so the row has to be erased
        // while its name is still the one it was indexed under.
        unindexRow(op.row);
        rows[size_t(op.row)].removed = true;
        break;
    case Op::Rename:
        // The row is unindexed under its old name before the name changes, for the same reason.
        unindexRow(op.row);
        rows[size_t(op.row)].name = op.name;
        indexRow(op.row);
        break;
    }
}

void PendingEdits::replay(size_t count)
{
    changeCount = -1;
    // Rows are rebuilt from the stored entries each time instead of reversing operations. Undo and
    // redo therefore reach any point just by replaying a prefix of the steps.
    rows.assign(size_t(baseCount), PendingRow());
    for (int i = 0; i < baseCount; ++i) {
        const StoredEntry* e = editor->Entry(i);
        // An index the editor cannot answer for gets an empty name.
        rows[size_t(i)].name = rows[size_t(i)].originalName = e ? e->name : std::string();
    }
    byName.Clear();
    byFolded.Clear();
    byName.Reserve(rows.size());
    byFolded.Reserve(rows.size());
    for (int i = 0; i < baseCount; ++i)
        indexRow(i);
    // A count larger than the history stops at the last step.
    for (size_t s = 0; s < count && s < steps.size(); ++s)
        for (const Op& op : steps[s])
            apply(op);
}

namespace {

// The loader holds a shared reference to the bytes, so they live as long as the change set does.
// Each load copies them into `out`.
EntryContent loaderOf(std::shared_ptr<const EditBytes> c)
{
    return EntryContent::Loader([c](std::vector<unsigned char>& out) {
        out = *c;
        return Status();
    });
}

} // namespace

Status PendingEdits::buildChangeSet()
{
    // The change set is dropped and built again from the rows alone, so it matches them whatever
    // it held before.
    editor->Discard();
    // Removals first, so that a name given up can be taken by a rename or an addition.
    for (int i = 0; i < baseCount; ++i)
        if (rows[size_t(i)].removed) {
            Status st = editor->Remove(i);
            if (!st.Ok())
                return st;
        }
    // For an archive row, the rename is given to the writer before its new content.
    for (int i = 0; i < baseCount; ++i) {
        const PendingRow& r = rows[size_t(i)];
        if (r.removed)
            continue;
        if (r.Renamed()) {
            Status st = editor->Rename(i, r.name);
            if (!st.Ok())
                return st;
        }
        // A row without new content keeps its stored bytes, so the writer is told nothing about
        // it.
        if (r.content) {
            Status st = editor->Replace(i, loaderOf(r.content));
            if (!st.Ok())
                return st;
        }
    }
    // Added rows follow in the order they were added. One that was added and then removed is never
    // given to the writer.
    for (size_t i = size_t(baseCount); i < rows.size(); ++i) {
        const PendingRow& r = rows[i];
        if (r.removed)
            continue;
        Status st = editor->Add(r.name, loaderOf(r.content), r.method);
        if (!st.Ok())
            return st;
    }
    return Status();
}

bool PendingEdits::applyToChangeSet(const Op& op, Status& st)
{
    // What the writer's change set can follow by itself; the rest has it built again.
    const bool base = op.row < baseCount;
    switch (op.kind) {
    case Op::Replace:
        // Null content undoes a replacement, and the writer's change set has no such step, so a
        // full rebuild is needed.
        if (!op.content)
            return false;
        st = base ? editor->Replace(op.row, loaderOf(op.content))
                  : editor->Add(rows[size_t(op.row)].name, loaderOf(op.content), rows[size_t(op.row)].method);
        return true;
    case Op::Add:
        st = editor->Add(op.name, loaderOf(op.content), op.method);
        return true;
    case Op::Remove:
        // Removing or renaming a row that exists only as an addition cannot be followed step by
        // step either.
        if (!base)
            return false;
        st = editor->Remove(op.row);
        return true;
    case Op::Rename:
        if (!base)
            return false;
        st = editor->Rename(op.row, op.name);
        return true;
    }
    return false;
}

Status PendingEdits::commit(Step step)
{
    if (!open)
        return Status(Code::NoArchive);
    if (step.empty())
        return Status();
    // A large archive's change set is followed step by step rather than built again.
    Status st;
    bool rebuild = false;
    // Each operation always changes the rows. After the first one the writer cannot follow, the
    // rest only change the rows and the whole set is built once at the end.
    for (const Op& op : step) {
        apply(op);
        if (!rebuild && !applyToChangeSet(op, st))
            rebuild = true;
        if (!st.Ok())
            break;
    }
    if (st.Ok() && rebuild)
        st = buildChangeSet();
    // On refusal the rows go back to the last accepted step and the change set is rebuilt to match
    // them. The refused step is not recorded.
    if (!st.Ok()) {
        replay(done);
        buildChangeSet();
        return st;
    }
    // A new step throws away every undone step, so nothing is left to redo.
    steps.resize(done);
    steps.push_back(std::move(step));
    done = steps.size();
    return Status();
}

Status PendingEdits::OriginalContent(int row, EditBytes& out)
{
    if (row < 0 || row >= baseCount)
        return Status(Code::NoSuchRow);
    // Without new content the change set leaves the row's own bytes.
    if (!rows[size_t(row)].content)
        return editor->Content(row, out);
    // The editor answers with its change set applied, so the set is put aside meanwhile.
    editor->Discard();
    Status st = editor->Content(row, out);
    buildChangeSet();
    return st;
}

Status PendingEdits::Replace(int row, EditBytes content)
{
    const PendingRow* r = Row(row);
    if (!open)
        return Status(Code::NoArchive);
    if (!r || r->removed)
        return Status(Code::NoSuchRow, 0, "no such row to replace");
    Op op;
    op.kind = Op::Replace;
    op.row = row;
    // Only archive rows have original bytes to compare against; an added row always takes the new
    // content.
    if (!r->added) {
        EditBytes original;
        // The archive's own bytes again: the row goes back to its own content.
        if (OriginalContent(row, original).Ok() && original == content) {
            if (!r->content)
                return Status();
            return commit({op});
        }
    }
    // Bytes identical to the ones already pending make no new step and so no undo entry.
    if (r->content && *r->content == content)
        return Status();
    op.content = std::make_shared<const EditBytes>(std::move(content));
    return commit({op});
}

Status PendingEdits::Add(std::vector<NewEntry> entries, WriteMethod method, std::vector<int>* replaced)
{
    if (!open)
        return Status(Code::NoArchive);
    Step step;
    std::vector<int> hit;
    // The step's additions by name: a name given twice in one go keeps one addition.
    std::unordered_map<std::string, size_t> addedAt;
    for (NewEntry& e : entries) {
        // The exact-name lookup includes rows added in earlier steps, so adding a.bmp twice across
        // two calls replaces the first addition's content.
        int row = Find(e.name);
        Op op;
        op.content = std::make_shared<const EditBytes>(std::move(e.content));
        if (row >= 0) {
            op.kind = Op::Replace;
            op.row = row;
            hit.push_back(row);
        } else {
            // A name given twice in one go: the later file wins, as a second Add would.
            auto earlier = addedAt.find(e.name);
            if (earlier != addedAt.end()) {
                // For example, entries a(x), b, a(y) with neither name present give a step of two
                // Adds, a with y and b.
                step[earlier->second].content = op.content;
                continue;
            }
            addedAt.emplace(e.name, step.size());
            op.kind = Op::Add;
            op.name = e.name;
            op.method = method;
        }
        step.push_back(std::move(op));
    }
    Status st = commit(std::move(step));
    // `replaced` is filled only when the step was accepted.
    if (st.Ok() && replaced)
        *replaced = hit;
    return st;
}

Status PendingEdits::Remove(const std::vector<int>& which)
{
    if (!open)
        return Status(Code::NoArchive);
    Step step;
    for (int row : which) {
        const PendingRow* r = Row(row);
        // One bad row number refuses the whole request before any row changes.
        if (!r)
            return Status(Code::NoSuchRow);
        if (r->removed)
            continue;
        Op op;
        op.kind = Op::Remove;
        op.row = row;
        step.push_back(op);
    }
    // When every row given was already removed, the step is empty and commit returns success
    // without recording anything.
    return commit(std::move(step));
}

Status PendingEdits::Rename(int row, const std::string& newName)
{
    const PendingRow* r = Row(row);
    if (!open)
        return Status(Code::NoArchive);
    if (!r || r->removed)
        return Status(Code::NoSuchRow, 0, "no such row to rename");
    // Renaming a row to the name it already has makes no step.
    if (r->name == newName)
        return Status();
    Status ok = CheckEntryName(newName);
    if (!ok.Ok())
        return ok;
    // The clash check uses the exact name, so a name that differs only in letter case is not
    // refused here.
    int other = Find(newName);
    if (other >= 0)
        return Status(Code::BadName, 0, "cannot rename " + r->name + " to " + newName + ": the archive holds " +
                                            newName + " already");
    Op op;
    op.kind = Op::Rename;
    op.row = row;
    op.name = newName;
    return commit({op});
}

bool PendingEdits::Undo()
{
    if (!CanUndo())
        return false;
    --done;
    // Undo rebuilds the rows from the archive and the remaining steps. The rebuilt change set's
    // status is not checked.
    replay(done);
    buildChangeSet();
    return true;
}

bool PendingEdits::Redo()
{
    if (!CanRedo())
        return false;
    ++done;
    replay(done);
    buildChangeSet();
    return true;
}

Status PendingEdits::Save(const SaveOptions& options, SaveReport* report)
{
    if (!open)
        return Status(Code::NoArchive);
    // Building the change set again means the save writes exactly what the rows show.
    Status st = buildChangeSet();
    if (!st.Ok())
        return st;
    st = editor->Save(options, report);
    if (!st.Ok())
        return st;
    // A dry run writes nothing, so the rows and history stay as they are.
    if (options.dryRun)
        return st;
    if (!options.outPath.empty()) {
        // Saved as another file: that file is the archive from now on.
        Status reopened = Open(options.outPath);
        return reopened;
    }
    // Reopening the written file drops every step, so Undo has nothing left.
    return Open(editor->Path());
}

bool ReadWholeFile(const std::string& path, EditBytes& out, std::string& reason)
{
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        reason = std::strerror(errno);
        return false;
    }
    // Reading goes through a 64 KiB stack buffer, and the output grows by each chunk read.
    unsigned char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    bool failed = std::ferror(f) != 0;
    // errno is saved before fclose, which may change it.
    int error = errno;
    std::fclose(f);
    if (failed) {
        reason = std::strerror(error);
        return false;
    }
    return true;
}

bool EntryContentFromFile(const std::string& entryName, EditBytes bytes, bool fullRange, const EditBytes* original,
                          EditBytes& out, std::string& note, std::string& reason)
{
    note.clear();
    // Only names whose file type is a bitmap are converted. Any other entry takes the file's bytes
    // unchanged.
    if (FiletypeOfName(entryName.c_str()) != FILETYPE_BMP) {
        out = std::move(bytes);
        return true;
    }
    ImportOptions io;
    io.fullRange = fullRange;
    if (original) {
        // The import keeps a pointer into `original`'s storage, so that vector must stay alive and
        // unchanged during the call.
        io.original = original->data();
        io.originalSize = original->size();
    }
    ImportedPicture picture;
    if (ImportPicture(bytes.data(), bytes.size(), io, picture, reason) != ImportResult::Ok)
        return false;
    if (picture.alphaDropped)
        note = "the alpha channel was dropped: a game bitmap has none";
    out = std::move(picture.bitmap);
    return true;
}
