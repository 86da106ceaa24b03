// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ENGINE_ENTRYFOLDER_H
#define VEZ_ENGINE_ENTRYFOLDER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The rows of a table as the files of one folder, each under one name of its own. Rows
// are given names in table order; the first row of a name keeps it, and each later row
// of the same name takes the first of "NAME (2).EXT", "NAME (3).EXT", ... that no row has
// as its own name and no earlier row has taken. The extension is what follows the last
// dot, unless that dot begins the name. Names are compared byte for byte.
class EntryFolder {
public:
    // `nameOf(row)` gives each row's own name, a valid path component.
    void Build(int rows, const std::function<std::string(int)>& nameOf);

    int Count() const { return int(offsets.size()); }
    const char* Name(int row) const { return names.data() + offsets[size_t(row)]; }
    // The row of a name, or -1.
    int Find(const char* name) const;

private:
    uint64_t slotOf(const char* name) const;   // the slot holding `name`, or the empty one it would take
    bool taken(const std::string& name) const { return Find(name.c_str()) >= 0; }
    void claim(int row, uint64_t slot) { slots[slot] = uint32_t(row) + 1; }

    std::string names;              // every name, each ending in a zero byte
    std::vector<size_t> offsets;    // where each row's name starts
    std::vector<uint32_t> slots;    // open addressing: row + 1, 0 for an empty slot
};

#endif
