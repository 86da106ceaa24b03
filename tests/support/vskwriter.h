// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ARCHIVE_VSKWRITER_H
#define VEZ_ARCHIVE_VSKWRITER_H

// Writes .vsk archives: used by the tests, the benchmarks and the fuzzers' seed corpora.
// The result is a byte vector plus the position of every field, so a test can damage any
// of them before the bytes reach a file.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/vskformat.h"

struct VskEntryPlan {
    std::string name;
    std::vector<unsigned char> content;   // the file's bytes, before compression
    uint32_t storedCode = STORED_CODE_NONE;  // ZLIB and LZO are compressed; any other code stored as is
};

struct VskDirectoryPlan {
    std::string archiveName;     // "" names the archive being read
    uint32_t version = DDIR_VERSION_WITH_DISC;
    uint32_t discNumber = 0;
    // False for a directory whose data lies in another archive file: its entries get
    // offsets counted from 0 as that archive would hold them (the same entries, in the
    // same order, as the first directory with data there), and no bytes here.
    bool dataHere = true;
    std::vector<VskEntryPlan> entries;

};

struct VskEntryLayout {
    uint32_t recordPos;   // the directory entry
    uint32_t dataPos;     // first byte of the entry's data in this file (0 when not here)
    uint32_t offset;      // the offset field
    uint32_t size;        // the size field
};

struct VskDirectoryLayout {
    uint32_t recordPos;
    uint32_t headerPos;
    uint32_t bodyPos;
    std::vector<VskEntryLayout> entries;
};

struct VskLayout {
    uint32_t sectionTablePos = 0;
    uint32_t dataBase = 0;
    std::vector<uint32_t> dataRecordPos;
    std::vector<VskDirectoryLayout> directories;
};

class VskWriter {
public:
    void addDirectory(const VskDirectoryPlan& dir) { dirs.push_back(dir); }
    // Number of Data section records (0, 1, 2, ...). The first gives the data base.
    void setDataSections(int count) { dataSections = count; }
    // A section of a kind the reader ignores.
    void addOtherSection(uint32_t tag) { otherTags.push_back(tag); }

    std::vector<unsigned char> build(VskLayout* layout = nullptr) const;
    bool writeFile(const std::string& path, VskLayout* layout = nullptr) const;

    // The body of one entry as it lies in the archive: compressed entries with their
    // 8-byte header (uncompressed size, compressed size).
    static std::vector<unsigned char> entryBody(const VskEntryPlan& e);

private:
    std::vector<VskDirectoryPlan> dirs;
    std::vector<uint32_t> otherTags;
    int dataSections = 1;
};

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);

// A game bitmap: 4 bytes not examined, height, width, then rows of RGB565 pixels, each
// row padded to a multiple of 4 bytes. `pixel(row, column)` gives every pixel.
std::vector<unsigned char> MakeGameBitmap(uint16_t width, uint16_t height,
                                          const std::function<uint16_t(unsigned, unsigned)>& pixel);

#endif
