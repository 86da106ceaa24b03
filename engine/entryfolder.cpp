// SPDX-License-Identifier: GPL-2.0-or-later
// A table's rows as the files of one folder, with a name of their own each.
#include "engine/entryfolder.h"

#include <cstring>

#include "engine/batch.h"

namespace {

// FNV-1a over the name's bytes up to its zero byte; only the bits under the slot mask are used.
uint64_t hashName(const char* s)
{
    uint64_t h = 1469598103934665603ull;
    for (; *s; ++s)
        h = (h ^ static_cast<unsigned char>(*s)) * 1099511628211ull;
    return h;
}

} // namespace

// Linear probing with wraparound; the mask works because the capacity is a power of two. The loop
// ends because Build keeps the table at most half full, so an empty slot is always reached.
uint64_t EntryFolder::slotOf(const char* name) const
{
    const uint64_t mask = slots.size() - 1;
    for (uint64_t i = hashName(name) & mask;; i = (i + 1) & mask) {
        uint32_t held = slots[i];
        if (held == 0 || std::strcmp(Name(int(held - 1)), name) == 0)
            return i;
    }
}

int EntryFolder::Find(const char* name) const
{
    if (slots.empty())
        return -1;
    uint32_t held = slots[slotOf(name)];
    return held ? int(held - 1) : -1;
}

void EntryFolder::Build(int rows, const std::function<std::string(int)>& nameOf)
{
    names.clear();
    offsets.assign(size_t(rows > 0 ? rows : 0), 0);
    // At most half full, so that probes stay short.
    size_t capacity = 16;
    // For 10 rows, 16 < 20 doubles to 32 slots.
    while (capacity < offsets.size() * 2)
        capacity *= 2;
    slots.assign(capacity, 0);

    std::vector<int> later;
    // Duplicates are named only after every row's own name is claimed, so that `taken` sees all of
    // them. A free name chosen early could otherwise take a later row's own name.
    for (int row = 0; row < rows; ++row) {
        offsets[size_t(row)] = names.size();
        names += nameOf(row);
        names += '\0';
        uint64_t slot = slotOf(Name(row));
        if (slots[slot])
            later.push_back(row);
        else
            claim(row, slot);
    }
    for (int row : later) {
        std::string free = FreeOutputName(Name(row), [&](const std::string& n) { return taken(n); });
        // The row's first name stays in `names` unused; only its offset moves to the new one.
        offsets[size_t(row)] = names.size();
        names += free;
        names += '\0';
        claim(row, slotOf(Name(row)));
    }
}
