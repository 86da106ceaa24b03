// SPDX-License-Identifier: GPL-2.0-or-later
// Sorting the list's rows by a column over keys read once per row.
#include "app/listview/rowsort.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "archive/veskmanager.h"

namespace {

// A row's key as 128 bits: a number in the low half, or a name packed so that
// comparing the numbers compares the bytes as strcmp does.
struct Item {
    uint64_t high;
    uint64_t low;
    int32_t row;
};

// Names are packed densely: at each place only the bytes that occur there in some name
// count, each by its rank among them, in as few bits as they need. The order stays that
// of the bytes, and as many places fit into the key as their bits allow: names that
// share a prefix or a small alphabet fit whole, and need few passes of the sort.
class NamePacker {
public:
    static const int kPlaces = 40;

    void See(const char* name)
    {
        int i = 0;
        for (; name && i < kPlaces && name[i]; ++i)
            seen[i][static_cast<unsigned char>(name[i])] = true;
        longest = std::max(longest, i);
        shortest = std::min(shortest, i);
    }

    void Finish()
    {
        total = 0;
        packed = 0;
        // A name ends at each place from the shortest one's end on.
        for (int p = shortest; p < kPlaces; ++p)
            seen[p][0] = true;
        // Past the longest name every place holds the end alone.
        for (int p = 0; p < longest; ++p) {
            int next = 0;
            for (int v = 0; v < 256; ++v)
                rank[p][v] = uint8_t(seen[p][v] ? next++ : next);
            int need = 0;
            while ((1 << need) < next)
                ++need;
            if (total + need > 128)
                break;
            bits[p] = need;
            total += need;
            packed = p + 1;
        }
    }

    void Pack(const char* name, Item& item) const
    {
        unsigned __int128 key = 0;
        bool ended = !name;
        for (int p = 0; p < packed; ++p) {
            unsigned char c = ended ? 0 : static_cast<unsigned char>(name[p]);
            ended = ended || c == 0;
            key = (key << bits[p]) | rank[p][c];
        }
        item.high = uint64_t(key >> 64);
        item.low = uint64_t(key);
    }

    // Bits of the packed key.
    int Bits() const { return total; }
    // Equal keys may still be different names: those longer than the places packed.
    bool Whole() const { return packed >= longest; }
    int Packed() const { return packed; }

private:
    bool seen[kPlaces][256] = {};
    uint8_t rank[kPlaces][256] = {};
    int bits[kPlaces] = {};
    int packed = 0;
    int total = 0;
    int longest = 0;
    int shortest = kPlaces;
};

uint64_t numberKey(const VeskManager& manager, int column, int row)
{
    if (column == 1)
        return manager.GetFileSize(row);
    // Signed values, shifted so that unsigned order is theirs.
    int32_t v = column == 2 ? int32_t(manager.GetFileType(row)) : int32_t(manager.GetCompressionType(row));
    return uint32_t(v) ^ 0x80000000u;
}

// Keys of 64 bits or less sort as a smaller item: less memory to move at each pass.
struct SmallItem {
    uint64_t low;
    int32_t row;
};

inline unsigned digitOf(const Item& it, int d)
{
    return unsigned(((d < 8 ? it.low : it.high) >> (8 * (d % 8))) & 0xFF);
}

inline unsigned digitOf(const SmallItem& it, int d)
{
    return unsigned((it.low >> (8 * d)) & 0xFF);
}

// A stable sort by the keys, a byte at a time from the lowest: a million rows in a few
// passes over memory, each writing to few enough places to stay in the caches, and a
// byte that is the same in every key (a common prefix, the zeros past short names)
// costs no pass at all.
template <typename T>
void radixSort(std::vector<T>& items, int digits)
{
    size_t n = items.size();
    std::vector<std::array<uint32_t, 256>> counts(static_cast<size_t>(digits));
    for (auto& c : counts)
        c.fill(0);
    for (const T& it : items)
        for (int d = 0; d < digits; ++d)
            ++counts[size_t(d)][digitOf(it, d)];
    std::vector<T> out(n);
    for (int d = 0; d < digits; ++d) {
        std::array<uint32_t, 256>& count = counts[size_t(d)];
        if (count[digitOf(items[0], d)] == n)
            continue;
        uint32_t sum = 0;
        for (uint32_t& c : count) {
            uint32_t here = c;
            c = sum;
            sum += here;
        }
        for (const T& it : items)
            out[count[digitOf(it, d)]++] = it;
        items.swap(out);
    }
}

} // namespace

void SortRows(std::vector<int32_t>& rows, const VeskManager& manager, int column, bool ascending)
{
    // Without a table every row reads as the same defaults: nothing moves.
    int count = manager.RowCount();
    if (rows.size() < 2 || count == 0 || column < 0 || column > 4)
        return;
    bool name = column == 0 || column == 3;
    auto text = [&](int row) { return column == 3 ? manager.GetVeskname(row) : manager.GetFilename(row); };

    // Keys in table order, where the rows lie one after another, then in display order.
    NamePacker packer;
    if (name) {
        for (int row = 0; row < count; ++row)
            packer.See(text(row));
        packer.Finish();
    }
    std::vector<Item> byRow(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row) {
        Item& it = byRow[size_t(row)];
        if (name) {
            packer.Pack(text(row), it);
        } else {
            it.high = 0;
            it.low = numberKey(manager, column, row);
        }
        // Descending is ascending over the complement; equal keys stay equal and keep
        // their order either way.
        if (!ascending) {
            it.high = ~it.high;
            it.low = ~it.low;
        }
    }
    if (!name || packer.Bits() <= 64) {
        std::vector<SmallItem> small(rows.size());
        for (size_t pos = 0; pos < rows.size(); ++pos) {
            int32_t row = rows[pos];
            small[pos] = {byRow[row >= 0 && row < count ? size_t(row) : 0].low, row};
        }
        byRow.clear();
        byRow.shrink_to_fit();
        radixSort(small, 8);
        for (size_t pos = 0; pos < rows.size(); ++pos)
            rows[pos] = small[pos].row;
        // Names of 64 bits or less are packed whole.
        return;
    }
    std::vector<Item> items(rows.size());
    for (size_t pos = 0; pos < rows.size(); ++pos) {
        int32_t row = rows[pos];
        items[pos] = row >= 0 && row < count ? byRow[size_t(row)] : byRow[0];
        items[pos].row = row;
    }
    byRow.clear();
    byRow.shrink_to_fit();
    radixSort(items, 16);

    // Names alike in the places packed that go on past them are told apart by the rest;
    // runs of such rows are rare and short.
    if (name && !packer.Whole()) {
        size_t k = size_t(packer.Packed());
        for (size_t begin = 0; begin < items.size();) {
            size_t end = begin + 1;
            while (end < items.size() && items[end].high == items[begin].high && items[end].low == items[begin].low)
                ++end;
            // Alike names that fill the places packed go on past them.
            if (end - begin > 1 && strnlen(text(items[begin].row), k) == k) {
                auto rest = [&](const Item& a, const Item& b) {
                    int c = std::strcmp(text(a.row) + k, text(b.row) + k);
                    return ascending ? c < 0 : c > 0;
                };
                // Most runs are a few rows: an insertion sort, stable, allocates nothing.
                if (end - begin <= 16) {
                    for (size_t i = begin + 1; i < end; ++i) {
                        Item moving = items[i];
                        size_t j = i;
                        for (; j > begin && rest(moving, items[j - 1]); --j)
                            items[j] = items[j - 1];
                        items[j] = moving;
                    }
                } else {
                    std::stable_sort(items.begin() + long(begin), items.begin() + long(end), rest);
                }
            }
            begin = end;
        }
    }
    for (size_t pos = 0; pos < rows.size(); ++pos)
        rows[pos] = items[pos].row;
}
