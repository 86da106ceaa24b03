// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ENGINE_ARCHIVETABLE_H
#define VEZ_ENGINE_ARCHIVETABLE_H

#include <string>

#include "format/tablerow.h"

class ArchiveGuard;

// The archive file that holds a row's data: `exactName` for the opened file itself, which
// a look-alike name must never stand in for; other names are found whatever their case.
struct ArchiveFile {
    std::string path;
    bool exactName = false;
    bool operator<(const ArchiveFile& o) const { return path != o.path ? path < o.path : exactName < o.exactName; }
};

// What the engine needs of an open archive: its rows, where each row's data lies, and
// the files that no output may replace.
class ArchiveTable {
public:
    virtual ~ArchiveTable() = default;
    virtual bool Loaded() const = 0;
    virtual int RowCount() const = 0;
    // Null outside the table.
    virtual const TableRow* Row(int index) const = 0;
    virtual ArchiveFile FileOf(const TableRow& row) const = 0;
    virtual const ArchiveGuard& Guard() const = 0;
};

#endif
