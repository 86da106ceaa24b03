// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_EDIT_ROWNAMES_H
#define VEZ_APP_EDIT_ROWNAMES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Rows by their names, with ASCII letters folded to lower case or not. The table holds
// row numbers only and reads the names from the rows themselves: indexing the rows of a
// large archive then costs no allocation per row and one cache line per lookup, where a
// map of name strings made the first change to a million-row archive take seconds.
// `Rows` is an indexable container whose elements have a std::string `name`. A row's
// name must not change while the row is in the table.
template <typename Rows, bool Fold>
class RowNames {
public:
    explicit RowNames(const Rows& rows) : rows(rows) { Clear(); }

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

    // The row holding `name`, or -1.
    int Find(const std::string& name) const
    {
        const uint32_t h = hashOf(name);
        const size_t mask = slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& s = slots[i];
            if (s.row < 0)
                return -1;
            if (s.hash == h && same(nameOf(s.row), name))
                return s.row;
        }
    }

    // Adds `row` under its name, unless another row holds that name already: the first
    // row answers for a name an archive lists twice.
    void Insert(int row)
    {
        if ((used + 1) * 2 > slots.size())
            rehash(slots.size() * 2);
        const std::string& name = nameOf(row);
        const uint32_t h = hashOf(name);
        const size_t mask = slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& s = slots[i];
            if (s.row < 0) {
                s = Slot{h, row};
                ++used;
                return;
            }
            if (s.hash == h && same(nameOf(s.row), name))
                return;
        }
    }

    // Takes `row` out if it is the one holding its name.
    void Erase(int row)
    {
        const uint32_t h = hashOf(nameOf(row));
        const size_t mask = slots.size() - 1;
        size_t i = h & mask;
        for (;; i = (i + 1) & mask) {
            if (slots[i].row < 0)
                return;
            if (slots[i].row == row)
                break;
        }
        // Linear probing without tombstones: the slots after the hole that would no longer
        // be found past it move back into it.
        for (size_t j = (i + 1) & mask;; j = (j + 1) & mask) {
            if (slots[j].row < 0)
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
    struct Slot {
        uint32_t hash = 0;
        int row = -1;
    };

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

    const std::string& nameOf(int row) const { return rows[size_t(row)].name; }

    void rehash(size_t size)
    {
        std::vector<Slot> old(size, Slot());
        old.swap(slots);
        const size_t mask = slots.size() - 1;
        for (const Slot& s : old)
            if (s.row >= 0) {
                size_t i = s.hash & mask;
                while (slots[i].row >= 0)
                    i = (i + 1) & mask;
                slots[i] = s;
            }
    }

    const Rows& rows;
    std::vector<Slot> slots;
    size_t used = 0;
};

#endif
