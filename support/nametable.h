// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_SUPPORT_NAMETABLE_H
#define VEZ_SUPPORT_NAMETABLE_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Ids by the names of what they stand for, with ASCII letters folded to lower case or
// not. The table holds the ids only and asks `NameOf` (a callable taking an id and giving
// a std::string) for their names: indexing the rows of a large archive then costs no
// allocation per row and one cache line per lookup, where a map of name strings took
// seconds for a million rows. Any int but INT_MIN is an id. An id's name must not change
// while the id is in the table.
template <typename NameOf, bool Fold>
class NameTable {
public:
    explicit NameTable(NameOf nameOf) : nameOf(nameOf) { Clear(); }

    void Clear()
    {
        slots.assign(16, Slot());
        used = 0;
    }

    void Reserve(size_t count)
    {
        size_t size = slots.size();
        while (size / 2 < count + 1)
            size *= 2;
        if (size != slots.size())
            rehash(size);
    }

    // Calls `visit(id)` for every id in the table under `name`.
    template <typename Visit>
    void ForEach(const std::string& name, Visit visit) const
    {
        const uint32_t h = hashOf(name);
        const size_t mask = slots.size() - 1;
        for (size_t i = h & mask; slots[i].id != kEmpty; i = (i + 1) & mask)
            if (slots[i].hash == h && same(nameOf(slots[i].id), name))
                visit(slots[i].id);
    }

    // The first id found under `name`, or -1; for a table that holds one id per name.
    int Find(const std::string& name) const
    {
        const uint32_t h = hashOf(name);
        const size_t mask = slots.size() - 1;
        for (size_t i = h & mask; slots[i].id != kEmpty; i = (i + 1) & mask)
            if (slots[i].hash == h && same(nameOf(slots[i].id), name))
                return slots[i].id;
        return -1;
    }

    // Adds `id` under its name beside any others there.
    void Add(int id) { put(id, false); }

    // Adds `id` under its name unless another id holds that name already.
    void Insert(int id) { put(id, true); }

    // Takes `id` out, if it is in.
    void Erase(int id)
    {
        const uint32_t h = hashOf(nameOf(id));
        const size_t mask = slots.size() - 1;
        size_t i = h & mask;
        for (;; i = (i + 1) & mask) {
            if (slots[i].id == kEmpty)
                return;
            if (slots[i].id == id)
                break;
        }
        // Linear probing without tombstones: the slots after the hole that would no longer
        // be found past it move back into it.
        for (size_t j = (i + 1) & mask;; j = (j + 1) & mask) {
            if (slots[j].id == kEmpty)
                break;
            const size_t home = slots[j].hash & mask;
            const bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
            if (movable) {
                slots[i] = slots[j];
                i = j;
            }
        }
        slots[i] = Slot();
        --used;
    }

private:
    static const int kEmpty = INT_MIN;
    struct Slot {
        uint32_t hash = 0;
        int id = kEmpty;
    };

    void put(int id, bool unique)
    {
        if ((used + 1) * 2 > slots.size())
            rehash(slots.size() * 2);
        const std::string& name = nameOf(id);
        const uint32_t h = hashOf(name);
        const size_t mask = slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& s = slots[i];
            if (s.id == kEmpty) {
                s = Slot{h, id};
                ++used;
                return;
            }
            if (unique && s.hash == h && same(nameOf(s.id), name))
                return;
        }
    }

    static unsigned char fold(unsigned char c) { return Fold && c >= 'A' && c <= 'Z' ? c + 32 : c; }

    static uint32_t hashOf(const std::string& name)
    {
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : name)
            h = (h ^ fold(c)) * 1099511628211ull;
        // Names of game archives differ in a digit or two; mixed, they spread over the table.
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return uint32_t(h);
    }

    static bool same(const std::string& a, const std::string& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t k = 0; k < a.size(); ++k)
            if (fold((unsigned char)a[k]) != fold((unsigned char)b[k]))
                return false;
        return true;
    }

    void rehash(size_t size)
    {
        std::vector<Slot> old(size, Slot());
        old.swap(slots);
        const size_t mask = slots.size() - 1;
        for (const Slot& s : old)
            if (s.id != kEmpty) {
                size_t i = s.hash & mask;
                while (slots[i].id != kEmpty)
                    i = (i + 1) & mask;
                slots[i] = s;
            }
    }

    NameOf nameOf;
    std::vector<Slot> slots;
    size_t used = 0;
};

#endif
