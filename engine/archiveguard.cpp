// SPDX-License-Identifier: GPL-2.0-or-later
// The archive files that no output may replace, known by device and inode.
#include "engine/archiveguard.h"

#include <algorithm>

#include <sys/stat.h>

const char kReplacesArchiveReason[] = "the output would replace the archive it is read from";

void ArchiveGuard::add(uint64_t device, uint64_t inode)
{
    std::pair<uint64_t, uint64_t> id(device, inode);
    // Each (device, inode) pair is kept once, even when a file is added both by descriptor and by
    // path.
    if (std::find(files.begin(), files.end(), id) == files.end())
        files.push_back(id);
}

void ArchiveGuard::AddOpenFile(int fd)
{
    struct stat st;
    // Only regular files are added. A bad descriptor, a failed fstat or a non-regular file leaves
    // the guard unchanged.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        add(uint64_t(st.st_dev), uint64_t(st.st_ino));
}

void ArchiveGuard::AddPath(const char* path)
{
    struct stat st;
    if (path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode))
        add(uint64_t(st.st_dev), uint64_t(st.st_ino));
}

bool ArchiveGuard::Protects(const char* path) const
{
    struct stat st;
    // A path that does not exist yet cannot be an archive, so a new output is not refused. stat
    // follows links, so a symlink to a guarded file is caught.
    if (files.empty() || !path || ::stat(path, &st) != 0)
        return false;
    std::pair<uint64_t, uint64_t> id(uint64_t(st.st_dev), uint64_t(st.st_ino));
    return std::find(files.begin(), files.end(), id) != files.end();
}
