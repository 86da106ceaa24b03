// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_FORMAT_ARCHIVELAYOUT_H
#define VEZ_FORMAT_ARCHIVELAYOUT_H

// Where every part of an archive lies, read with the same bounded reads and the same
// rules as the reader, for code that rewrites an archive: each section record, each
// directory's header and entries with their raw bytes, and the data base.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct LayoutSection {
    uint32_t recordPos;
    uint32_t tag;
    uint32_t version;
    uint32_t headerOffset;
    uint32_t bodyOffset;
};

struct LayoutEntry {
    uint32_t recordPos;               // first byte of the entry in its directory
    uint32_t size;
    uint32_t offset;
    unsigned char code;               // stored compression code
    std::string name;                 // the whole stored name (its length byte's worth)
    std::vector<unsigned char> raw;   // the entry's 16 + N bytes as stored
};

struct LayoutDirectory {
    int section;                      // index into ArchiveLayout::sections
    uint32_t headerPos;
    uint32_t headerLength;            // 84, or 84 + 4 x count + 4 for version 65538
    uint32_t bodyPos;
    uint32_t bodyLength;              // sum of the entries' lengths
    std::string archiveName;          // the header's name up to its first zero; "" = this file
    bool here;                        // the entries' data lies in the file read
    std::vector<unsigned char> header;  // the header's bytes as stored
    std::vector<LayoutEntry> entries;
};

struct ArchiveLayout {
    uint64_t fileSize = 0;
    uint32_t tablePos = 0;
    std::vector<LayoutSection> sections;   // empty when the count is zero or less
    std::vector<LayoutDirectory> directories;
    bool hasData = false;                  // a Data record gives the data base
    uint32_t dataBase = 0;
};

// Reads the layout of the archive in `stream` (`size` bytes). `fileName` is the file's
// own name: a directory naming it (letter case aside, over the 15 characters a row keeps)
// holds its data here, as one naming no archive does. False with `why` when the signature
// is wrong (`badSignature` set) or a part does not lie within the file.
bool ReadArchiveLayout(FILE* stream, uint64_t size, const std::string& fileName, ArchiveLayout& layout,
                       std::string& why, bool& badSignature);

// Whether a directory's archive name stands for the file `fileName`.
bool NamesSameArchive(const std::string& directoryName, const std::string& fileName);

#endif
