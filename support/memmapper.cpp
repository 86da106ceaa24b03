// SPDX-License-Identifier: GPL-2.0-or-later
// Read-only mapping of whole files, and finding files whatever their letter case.
#include "support/memmapper.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/logger.h"

namespace {

int openReadOnly(const char* path)
{
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (fd == -1 && errno == EINTR);
    return fd;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (asciiLower(*a) != asciiLower(*b))
            return false;
    }
    return *a == *b;
}

bool isDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(const std::string& dir, const std::string& name)
{
    if (dir.empty())
        return name;
    if (dir.back() == '/')
        return dir + name;
    return dir + '/' + name;
}

// The entry of `dir` whose name equals `name` apart from ASCII letter case and that is a
// folder (wantDir) or is not one. When several qualify, the exact name wins, otherwise
// the smallest name in byte order ("README" before "ReadMe" before "readme"), so the
// choice does not depend on the order in which the folder lists its entries.
bool findIgnoringCase(const std::string& dir, const std::string& name, bool wantDir, std::string& found)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    bool have = false;
    while (const dirent* e = ::readdir(d)) {
        if (!equalIgnoringCase(e->d_name, name.c_str()))
            continue;
        bool better = !have || e->d_name == name || (found != name && std::strcmp(e->d_name, found.c_str()) < 0);
        if (!better || isDirectory(join(dir, e->d_name)) != wantDir)
            continue;
        found = e->d_name;
        have = true;
    }
    ::closedir(d);
    return have;
}

// Rebuilds `path` component by component, taking at each step the entry that matches
// apart from letter case. False when some component has no such entry.
bool resolveIgnoringCase(const std::string& path, std::string& resolved)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start)
            parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (parts.empty())
        return false;

    std::string current = path[0] == '/' ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        bool last = i + 1 == parts.size();
        std::string exact = join(current, part);
        if (part == "." || part == ".." || (!last && isDirectory(exact))) {
            current = exact;
            continue;
        }
        std::string found;
        if (!findIgnoringCase(current, part, !last, found))
            return false;
        current = join(current, found);
    }
    resolved = current;
    return true;
}

// The log's text of a failed call as logFailure writes it: the log ends the number it is
// given with a line end of its own, then comes the line's.
std::string failureText(const char* what, int err)
{
    return what + std::to_string(static_cast<unsigned>(err)) + "<br>\n<br>\n";
}

void logFailure(const char* what, int err, std::string* into = nullptr)
{
    if (into)
        *into = failureText(what, err);
    else
        *GetLogger() << what << static_cast<unsigned long>(err) << "<br>\n";
}

} // namespace

ZRFILE openCI(const char* name)
{
    ZRFILE file{-1, 0};
    if (!name || !*name)
        return file;
    file.fileHandle = openReadOnly(name);
    if (file.fileHandle != -1 || (errno != ENOENT && errno != ENOTDIR))
        return file;
    std::string resolved;
    if (resolveIgnoringCase(name, resolved))
        file.fileHandle = openReadOnly(resolved.c_str());
    return file;
}

ZRFILE openCI(wxString name)
{
    return openCI(static_cast<const char*>(name.utf8_str()));
}

namespace {

bool isRegular(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

ZRFILE openArchiveFile(const char* name, bool exactName)
{
    ZRFILE file{-1, 0};
    if (!name || !*name)
        return file;
    file = exactName ? ZRFILE{openReadOnly(name), 0} : openCI(name);
    if (file.fileHandle == -1 || isRegular(file.fileHandle))
        return file;
    ::close(file.fileHandle);
    file.fileHandle = -1;
    // A folder of exactly this name may stand beside the archive in another letter case.
    std::string resolved;
    if (!exactName && resolveIgnoringCase(name, resolved) && resolved != name) {
        file.fileHandle = openReadOnly(resolved.c_str());
        if (file.fileHandle != -1 && !isRegular(file.fileHandle)) {
            ::close(file.fileHandle);
            file.fileHandle = -1;
        }
    }
    return file;
}

uint32_t getFilesize(ZRFILE file)
{
    struct stat st;
    if (file.fileHandle < 0 || ::fstat(file.fileHandle, &st) != 0)
        return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(st.st_size));
}

void* memmap(ZRFILE& file, unsigned* /*unused*/, std::string* failureLine)
{
    // The mapping "object": the size check plus a descriptor of its own, which keeps the
    // file referenced for as long as the mapping exists, as a Windows mapping object does.
    struct stat st;
    file.mappingHandle = 0;
    int err = 0;
    if (file.fileHandle < 0 || ::fstat(file.fileHandle, &st) != 0) {
        err = file.fileHandle < 0 ? EBADF : errno;
    } else if (st.st_size <= 0) {
        err = EINVAL;   // nothing to map, as the Windows call refuses an empty file
    } else if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
        // Views are described by 32-bit lengths (unmemmap's argument); a larger file
        // could not be released whole.
        err = EFBIG;
    } else {
        int handle = ::fcntl(file.fileHandle, F_DUPFD_CLOEXEC, 3);
        if (handle == -1)
            err = errno;
        else
            file.mappingHandle = handle;
    }
    if (file.mappingHandle == 0) {
        logFailure("CreateFileMapping() failed! ", err, failureLine);
        return nullptr;
    }

    void* view = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, file.mappingHandle, 0);
    if (view == MAP_FAILED) {
        err = errno;
        logFailure("MapViewOfFile() failed! ", err, failureLine);
        ::close(file.mappingHandle);
        file.mappingHandle = 0;
        return nullptr;
    }
    return view;
}

int unmemmap(void* view, unsigned length, ZRFILE file)
{
    if (!view || length == 0 || ::munmap(view, length) != 0)
        logFailure("UnmapViewOfFile() failed! ", (!view || length == 0) ? EINVAL : errno);
    // 0 means no mapping; descriptor 0 is standard input and is never ours to close.
    if (file.mappingHandle <= 0 || ::close(file.mappingHandle) != 0)
        logFailure("CloseHandle() failed! ", file.mappingHandle <= 0 ? EBADF : errno);
    return 0;
}

void memprefault(const void* view, uint64_t offset, uint64_t length)
{
#if defined(__linux__)
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22   // Linux 5.14; older kernels refuse it, which is harmless
#endif
    if (!view || length == 0)
        return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(view) + offset;
    const uintptr_t start = first / page * page;
    ::madvise(reinterpret_cast<void*>(start), size_t(first + length - start), MADV_POPULATE_READ);
#else
    (void)view;
    (void)offset;
    (void)length;
#endif
}

void memrelease(const void* view, uint64_t offset, uint64_t length)
{
    if (!view || length == 0)
        return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(view) + offset;
    // Rounded outwards: a page shared with a neighbouring entry that is still being read
    // is simply faulted in again from the cache.
    const uintptr_t start = first / page * page;
    const uintptr_t end = (first + length + page - 1) / page * page;
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), size_t(end - start), MADV_DONTNEED);
}

int zrclose(ZRFILE file)
{
    if (file.fileHandle < 0)
        return -1;
    return ::close(file.fileHandle) == 0 ? 0 : -1;
}
