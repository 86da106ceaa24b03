// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_FORMAT_DIRECTORYREADER_H
#define VEZ_FORMAT_DIRECTORYREADER_H

// Bounded reads of an open archive stream. Every read states where and how much, and
// fails instead of reading past the end of the file; nothing is allocated for a length
// the file cannot hold.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "format/vskformat.h"

class ArchiveReader {
public:
    ArchiveReader(FILE* stream, uint64_t fileSize) : f(stream), size(fileSize) {}

    bool fits(uint64_t pos, uint64_t len) const { return pos <= size && len <= size - pos; }
    bool readInto(uint64_t pos, void* dst, size_t len);
    bool readU32(uint64_t pos, uint32_t& out);
    bool readBlock(uint64_t pos, size_t len, std::vector<unsigned char>& out);
    // Reads up to len bytes; returns how many the file had.
    size_t readSome(uint64_t pos, void* dst, size_t len);
    uint64_t fileSize() const { return size; }

private:
    FILE* f;
    uint64_t size;
};

struct DirectoryEntry {
    uint32_t size;
    uint32_t offset;
    unsigned char code;
    unsigned char nameLength;
    char name[ENTRY_NAME_FIELD];  // the 40 bytes at the name's position, zero past the file's end
};

// Walks the entries of one directory, reading the file in large chunks rather than a
// seek and a read per field.
class EntryCursor {
public:
    EntryCursor(ArchiveReader& reader, uint64_t start) : in(reader), pos(start) {}
    bool next(DirectoryEntry& entry);

private:
    bool ensure(uint64_t at, size_t len);

    ArchiveReader& in;
    uint64_t pos;
    std::vector<unsigned char> buf;
    uint64_t bufStart = 0;
    size_t bufLen = 0;
};

#endif
