// SPDX-License-Identifier: GPL-2.0-or-later
// The positions of an archive's parts, for rewriting it.
#include "format/archivelayout.h"

#include <cstring>

#include "format/directoryreader.h"
#include "format/vskformat.h"

namespace {

const size_t kRowNameChars = 15;   // the characters of an archive name a row keeps

// Letter case is folded for ASCII only, over the first 15 characters: "DATA.VSK" and "data.vsk"
// match, and so do names that differ only after their 15th character.
std::string lowerRowName(const std::string& s)
{
    std::string out = s.substr(0, kRowNameChars);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

} // namespace

bool NamesSameArchive(const std::string& directoryName, const std::string& fileName)
{
    // An empty directory name stands for the file being read.
    return directoryName.empty() || lowerRowName(directoryName) == lowerRowName(fileName);
}

bool ReadArchiveLayout(FILE* stream, uint64_t size, const std::string& fileName, ArchiveLayout& layout,
                       std::string& why, bool& badSignature)
{
    layout = ArchiveLayout();
    layout.fileSize = size;
    badSignature = false;
    ArchiveReader in(stream, size);
    unsigned char head[FILE_HEADER_SIZE];
    // Either signature word is enough: "RA3!" at offset 0 or "Vesk" at offset 4; only the first 8
    // bytes are read.
    if (!in.readInto(0, head, 8) ||
        (std::memcmp(head, "RA3!", 4) != 0 && std::memcmp(head + 4, "Vesk", 4) != 0)) {
        badSignature = true;
        why = "not a Vesk archive (wrong signature)";
        return false;
    }
    uint32_t rawCount = 0;
    // The header gives the table's position, and the table begins with its record count.
    if (!in.readU32(SECTION_TABLE_OFFSET_POS, layout.tablePos) || !in.readU32(layout.tablePos, rawCount)) {
        why = "the section table lies outside the file";
        return false;
    }
    // Taken as signed: a count with its top bit set, such as 0xFFFFFFFF, is negative and leaves
    // the sections empty instead of asking for a huge read.
    int32_t count = static_cast<int32_t>(rawCount);
    if (count > 0) {
        std::vector<unsigned char> table;
        if (!in.readBlock(uint64_t(layout.tablePos) + SECTION_COUNT_SIZE, size_t(count) * SECTION_RECORD_SIZE, table)) {
            why = "the section table lies outside the file";
            return false;
        }
        layout.sections.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            const unsigned char* rec = table.data() + size_t(i) * SECTION_RECORD_SIZE;
            LayoutSection& s = layout.sections[size_t(i)];
            s.recordPos = layout.tablePos + SECTION_COUNT_SIZE + SECTION_RECORD_SIZE * uint32_t(i);
            s.tag = LoadU32(rec + SECTION_TAG_POS);
            s.version = LoadU32(rec + SECTION_VERSION_POS);
            s.headerOffset = LoadU32(rec + SECTION_HEADER_OFFSET_POS);
            s.bodyOffset = LoadU32(rec + SECTION_BODY_OFFSET_POS);
            // Only the first Data record sets the data base; later ones stay in `sections` and are
            // ignored here.
            if (s.tag == SECTION_TAG_DATA && !layout.hasData) {
                layout.hasData = true;
                layout.dataBase = s.bodyOffset;
            }
        }
    }
    uint64_t totalEntries = 0;
    for (size_t i = 0; i < layout.sections.size(); ++i) {
        const LayoutSection& s = layout.sections[i];
        if (s.tag != SECTION_TAG_DDIR)
            continue;
        LayoutDirectory d;
        d.section = int(i);
        d.headerPos = s.headerOffset;
        unsigned char fixed[DDIR_HEADER_SIZE];
        if (!in.readInto(s.headerOffset, fixed, sizeof fixed)) {
            why = "a directory header lies outside the file";
            return false;
        }
        uint32_t entries = LoadU32(fixed + DDIR_COUNT_POS);
        uint64_t headerLength = DDIR_HEADER_SIZE;
        // Headers of this version add 4 bytes per entry and 4 more: with 10 entries, 84 + 40 + 4 =
        // 128.
        if (s.version == DDIR_VERSION_WITH_DISC)
            headerLength += uint64_t(entries) * 4 + 4;
        if (!in.fits(s.headerOffset, headerLength) || !in.fits(s.bodyOffset, uint64_t(entries) * DIR_ENTRY_MIN_SIZE)) {
            why = "a directory lies outside the file";
            return false;
        }
        totalEntries += entries;
        // Entries are counted over all directories, so their total times the smallest entry size
        // cannot pass the file size; this also bounds the reserve below.
        if (totalEntries * DIR_ENTRY_MIN_SIZE > size) {
            why = "the directories list more entries than the file can hold";
            return false;
        }
        d.headerLength = uint32_t(headerLength);
        // Its result is not checked, since fits() has already placed the header inside the file.
        in.readBlock(s.headerOffset, size_t(headerLength), d.header);
        d.archiveName.assign(reinterpret_cast<const char*>(fixed + DDIR_NAME_POS),
                             strnlen(reinterpret_cast<const char*>(fixed + DDIR_NAME_POS), DDIR_NAME_SIZE));
        d.here = NamesSameArchive(d.archiveName, fileName);
        d.bodyPos = s.bodyOffset;
        d.entries.reserve(entries);
        EntryCursor cursor(in, s.bodyOffset);
        // `pos` follows each entry's start, since entries vary in length: each is
        // DIR_ENTRY_MIN_SIZE plus its name length.
        uint64_t pos = s.bodyOffset;
        for (uint32_t e = 0; e < entries; ++e) {
            DirectoryEntry de;
            if (!cursor.next(de)) {
                why = "a directory's entries run past the end of the file";
                return false;
            }
            LayoutEntry le;
            le.recordPos = uint32_t(pos);
            le.size = de.size;
            le.offset = de.offset;
            le.code = de.code;
            pos += DIR_ENTRY_MIN_SIZE + de.nameLength;
            d.entries.push_back(std::move(le));
        }
        d.bodyLength = uint32_t(pos - s.bodyOffset);
        // The entries' own bytes, in one read for the whole directory.
        std::vector<unsigned char> body;
        // Read again as one block, so each entry's raw bytes and name come from the file as
        // stored.
        if (!in.readBlock(s.bodyOffset, d.bodyLength, body)) {
            why = "a directory's entries run past the end of the file";
            return false;
        }
        for (LayoutEntry& le : d.entries) {
            // recordPos less the body's start is the entry's offset within `body`.
            const unsigned char* p = body.data() + (le.recordPos - s.bodyOffset);
            size_t nameLength = p[ENTRY_NAME_LEN_POS];
            le.raw.assign(p, p + DIR_ENTRY_MIN_SIZE + nameLength);
            const char* name = reinterpret_cast<const char*>(p + ENTRY_NAME_POS);
            // The name stops at its first zero byte, or at nameLength when there is none.
            le.name.assign(name, strnlen(name, nameLength));
        }
        layout.directories.push_back(std::move(d));
    }
    return true;
}
