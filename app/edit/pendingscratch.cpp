// SPDX-License-Identifier: GPL-2.0-or-later
// Pending rows and their new contents handed to the archive manager for showing.
#include "app/edit/pendingscratch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include <unistd.h>

#include <wx/filefn.h>
#include <wx/filename.h>

namespace {

// The most one stored entry of the scratch archive holds, well inside a row's 32-bit
// offsets and sizes.
const uint64_t kBlobBytes = 256u << 20;

void copyName(char* to, size_t room, const std::string& name)
{
    std::memset(to, 0, room);
    name.copy(to, room - 1);
}

} // namespace

PendingScratch::PendingScratch() = default;

PendingScratch::~PendingScratch()
{
    if (!folder.empty())
        wxFileName::Rmdir(wxString::FromUTF8(folder.c_str()), wxPATH_RMDIR_RECURSIVE);
}

void PendingScratch::ArchiveOpened()
{
    offsets.clear();
    held.clear();
}

bool PendingScratch::writeContents(const std::vector<std::shared_ptr<const EditBytes>>& contents, std::string& reason)
{
    if (folder.empty()) {
        std::string pattern = std::string(wxFileName::GetTempDir().utf8_str()) + "/vezarazoz-edits-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) {
            reason = "cannot make a scratch folder: " + std::string(std::strerror(errno));
            return false;
        }
        folder = buf.data();
    }
    // The contents go end to end into a few large stored entries, each row reading its
    // own stretch: an entry of its own for every content would cost the writer's work per
    // entry thousands of times over when many files are added at once.
    struct Blob {
        std::vector<std::shared_ptr<const EditBytes>> parts;
        uint64_t bytes = 0;
    };
    std::vector<Blob> blobs;
    for (const std::shared_ptr<const EditBytes>& c : contents) {
        if (blobs.empty() || (blobs.back().bytes > 0 && blobs.back().bytes + c->size() > kBlobBytes))
            blobs.emplace_back();
        blobs.back().parts.push_back(c);
        blobs.back().bytes += c->size();
    }
    std::vector<NewArchiveEntry> entries;
    for (size_t i = 0; i < blobs.size(); ++i) {
        NewArchiveEntry e;
        char name[32];
        std::snprintf(name, sizeof name, "E%07zu", i);
        e.name = name;
        std::vector<std::shared_ptr<const EditBytes>> parts = blobs[i].parts;
        uint64_t bytes = blobs[i].bytes;
        e.content = EntryContent::Loader([parts, bytes](std::vector<unsigned char>& out) {
            out.clear();
            out.reserve(size_t(bytes));
            for (const std::shared_ptr<const EditBytes>& part : parts)
                out.insert(out.end(), part->begin(), part->end());
            return Status();
        });
        e.method = WriteMethod::Stored;
        entries.push_back(std::move(e));
    }
    // A new file each time: readers may still have the previous one mapped.
    std::string previous = archivePath;
    char file[32];
    std::snprintf(file, sizeof file, "/pending-%d.vsk", ++generation);
    std::string path = folder + file;
    SaveOptions o;
    o.backup = false;
    // Only this program reads the file, and only while it runs.
    o.flush = false;
    Status st = CreateArchive(path, std::move(entries), o);
    if (!st.Ok()) {
        reason = st.Text();
        return false;
    }
    ArchiveEditor written;
    st = written.Open(path);
    if (!st.Ok()) {
        reason = st.Text();
        return false;
    }
    offsets.clear();
    for (size_t i = 0; i < blobs.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "E%07zu", i);
        const StoredEntry* e = written.Entry(written.Find(name));
        if (!e || e->size != blobs[i].bytes) {
            reason = "the scratch archive " + path + " does not hold what was written";
            return false;
        }
        uint64_t at = e->offset;
        for (const std::shared_ptr<const EditBytes>& part : blobs[i].parts) {
            offsets[part.get()] = uint32_t(at);
            at += part->size();
        }
    }
    held = contents;
    archivePath = path;
    if (!previous.empty())
        unlink(previous.c_str());
    return true;
}

bool PendingScratch::Show(const PendingEdits& edits, VeskManager& manager, std::string& reason)
{
    if (!edits.Changed() && edits.RowCount() == edits.BaseCount()) {
        manager.ClearPendingRows();
        return true;
    }
    std::vector<std::shared_ptr<const EditBytes>> contents;
    std::set<const EditBytes*> seen;
    bool fresh = false;
    // Only the rows that differ from the archive's own are made: the rest are shown as
    // the archive has them.
    std::vector<int> at;
    for (int i = 0; i < edits.RowCount(); ++i) {
        const PendingRow* r = edits.Row(i);
        if (r->content && seen.insert(r->content.get()).second) {
            contents.push_back(r->content);
            fresh = fresh || !offsets.count(r->content.get());
        }
        if (r->added || r->content || r->name != r->originalName)
            at.push_back(i);
    }
    if ((fresh || contents.size() != held.size()) && !contents.empty() && !writeContents(contents, reason))
        return false;

    std::string here = manager.OpenedRowName();
    std::vector<FileList> rows;
    std::vector<char> inScratch;
    rows.reserve(at.size());
    inScratch.reserve(at.size());
    for (int i : at) {
        const PendingRow* p = edits.Row(i);
        const FileList* own = p->added ? nullptr : manager.OwnRow(i);
        FileList row;
        if (own) {
            row = *own;
        } else {
            row = FileList();
            copyName(row.veskname, sizeof row.veskname, here);
        }
        copyName(row.filename, sizeof row.filename, p->name);
        row.type = manager.determineFileType(row.filename);
        row.index = i;
        char scratched = 0;
        if (p->content) {
            row.compression = COMPRESSION_NONE;
            row.size = uint32_t(p->content->size());
            row.offset = offsets[p->content.get()];
            row.dataOffset = 0;
            scratched = 1;
        }
        rows.push_back(row);
        inScratch.push_back(scratched);
    }
    manager.ShowPendingRows(edits.RowCount(), at, std::move(rows), std::move(inScratch), archivePath);
    return true;
}
