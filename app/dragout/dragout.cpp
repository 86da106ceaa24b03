// SPDX-License-Identifier: GPL-2.0-or-later
// Dragging rows out of the list: the decoded files written on the drop, in a scratch folder.
#include "app/dragout/dragout.h"

#include <cstdlib>
#include <cstring>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>

DragOutFiles::DragOutFiles(std::function<std::vector<std::string>()> writeFiles)
    : wxDataObjectSimple(wxDataFormat(wxDF_FILENAME)), write(std::move(writeFiles))
{
}

// The fields are mutable because the drop target may first call either const method; written is
// set before write runs, so write runs at most once even if it fails. Without a write function,
// paths stays empty and uris is "".
void DragOutFiles::writeOnce() const
{
    if (written)
        return;
    written = true;
    if (write)
        paths = write();
    uris = UriList(paths);
}

size_t DragOutFiles::GetDataSize() const
{
    writeOnce();
    return uris.size();
}

bool DragOutFiles::GetDataHere(void* buffer) const
{
    writeOnce();
    // GetDataSize returns the size of this same string, and the string is built only once, so the
    // buffer sized from it always fits.
    std::memcpy(buffer, uris.data(), uris.size());
    return true;
}

bool DragOutFiles::SetData(size_t, const void*)
{
    return false;   // a source only
}

std::string UriList(const std::vector<std::string>& paths)
{
    std::string out;
    for (const std::string& path : paths) {
        wxString url = wxFileName::FileNameToURL(wxFileName(wxString::FromUTF8(path.c_str())));
        out += std::string(url.utf8_str());
        out += "\r\n";
    }
    return out;
}

namespace {

std::string& root()
{
    static std::string folder;
    return folder;
}

// Failures are ignored and 0 keeps the walk going, so one stuck entry does not stop the rest from
// being removed.
int removeOne(const char* path, const struct stat*, int, struct FTW*)
{
    ::remove(path);
    return 0;
}

void removeTree(const std::string& folder)
{
    if (!folder.empty())
        nftw(folder.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

const std::string& DragScratch::Root()
{
    return root();
}

std::string DragScratch::NewDragFolder()
{
    // Numbers the drag folders 1, 2, 3... under the root; the count is never reset, so a new root
    // after RemoveAll also continues the numbering.
    static unsigned drags = 0;
    if (root().empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vezarazoz-drag-XXXXXX";
        // mkdtemp overwrites the XXXXXX in place, so it needs a writable, NUL-ended copy of the
        // pattern.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // On failure root stays empty, so the next drag tries to make it again.
        if (!mkdtemp(buffer.data()))
            return std::string();
        root() = buffer.data();
    }
    std::string folder = root() + "/" + std::to_string(++drags);
    if (::mkdir(folder.c_str(), 0700) != 0)
        return std::string();
    return folder;
}

void DragScratch::RemoveFolder(const std::string& folder)
{
    removeTree(folder);
}

void DragScratch::RemoveAll()
{
    removeTree(root());
    // Cleared so that the next drag makes a new root instead of using the removed one.
    root().clear();
}
