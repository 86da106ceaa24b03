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
    baseRows.clear();
    baseRows.shrink_to_fit();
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
    std::vector<NewArchiveEntry> entries;
    entries.reserve(contents.size());
    for (size_t i = 0; i < contents.size(); ++i) {
        NewArchiveEntry e;
        char name[32];
        std::snprintf(name, sizeof name, "E%07zu", i);
        e.name = name;
        std::shared_ptr<const EditBytes> c = contents[i];
        e.content = EntryContent::Loader([c](std::vector<unsigned char>& out) {
            out = *c;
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
    for (size_t i = 0; i < contents.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "E%07zu", i);
        const StoredEntry* e = written.Entry(written.Find(name));
        offsets[contents[i].get()] = e ? e->offset : 0;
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
    // The archive's own rows, taken while the manager still shows them.
    if (baseRows.empty() && !manager.ShowsPendingRows()) {
        baseRows.reserve(size_t(manager.RowCount()));
        for (int i = 0; i < manager.RowCount(); ++i)
            baseRows.push_back(*manager.Row(i));
    }
    std::vector<std::shared_ptr<const EditBytes>> contents;
    std::set<const EditBytes*> seen;
    bool fresh = false;
    for (int i = 0; i < edits.RowCount(); ++i) {
        const PendingRow* r = edits.Row(i);
        if (r->content && seen.insert(r->content.get()).second) {
            contents.push_back(r->content);
            fresh = fresh || !offsets.count(r->content.get());
        }
    }
    if ((fresh || contents.size() != held.size()) && !contents.empty() && !writeContents(contents, reason))
        return false;

    std::string here = manager.OpenedRowName();
    std::vector<FileList> rows(size_t(edits.RowCount()));
    std::vector<char> inScratch(rows.size(), 0);
    for (int i = 0; i < edits.RowCount(); ++i) {
        const PendingRow* p = edits.Row(i);
        FileList& row = rows[size_t(i)];
        if (i < int(baseRows.size())) {
            row = baseRows[size_t(i)];
        } else {
            row = FileList();
            copyName(row.veskname, sizeof row.veskname, here);
        }
        copyName(row.filename, sizeof row.filename, p->name);
        row.type = manager.determineFileType(row.filename);
        row.index = i;
        if (p->content) {
            row.compression = COMPRESSION_NONE;
            row.size = uint32_t(p->content->size());
            row.offset = offsets[p->content.get()];
            row.dataOffset = 0;
            inScratch[size_t(i)] = 1;
        }
    }
    manager.ShowPendingRows(std::move(rows), std::move(inScratch), archivePath);
    return true;
}
