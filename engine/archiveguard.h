// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ENGINE_ARCHIVEGUARD_H
#define VEZ_ENGINE_ARCHIVEGUARD_H

#include <cstdint>
#include <utility>
#include <vector>

// The archive files an open table reads from, by identity (device and inode), so that no
// output can be created over one of them: opening an output with truncation while its
// archive is mapped kills the process and empties the archive, and a failed write would
// then remove it. Identity rather than path, since a link, a relative name or a name in
// another letter case can all reach the same file.
class ArchiveGuard {
public:
    void Clear() { files.clear(); }
    // Adds the file behind an open descriptor; ignores a descriptor that is not one.
    void AddOpenFile(int fd);
    // Adds the file at `path` when one exists there (links followed).
    void AddPath(const char* path);
    // True when `path`, links followed, is one of the guarded files.
    bool Protects(const char* path) const;
    bool Empty() const { return files.empty(); }

private:
    void add(uint64_t device, uint64_t inode);
    std::vector<std::pair<uint64_t, uint64_t>> files;
};

// The reason given for an output that the guard refuses.
extern const char kReplacesArchiveReason[];

#endif
