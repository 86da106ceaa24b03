// SPDX-License-Identifier: GPL-2.0-or-later
// The tables of ids by name: against maps of names, through inserts, erases and renames
// in a table small enough that probes wrap around its end and erases move ids back.
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/edit/rownames.h"

namespace {

// The single field this test gives its rows is the name that the table keys on.
struct NamedRow {
    std::string name;
};

// Lowers only the ASCII letters A to Z, by adding 32: "A.TXT" becomes "a.txt". Every other byte
// stays as it is.
std::string Folded(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

// What the table must answer: the first row put in under a name keeps it until it is
// erased; a row that is not the holder erases nothing.
template <bool Fold>
void CheckAgainstMap(unsigned seed)
{
    std::vector<NamedRow> rows(64);
    RowNames<std::vector<NamedRow>, Fold> table(rows);
    std::map<std::string, int> expected;
    std::vector<bool> in(rows.size(), false);
    // With Fold, "A.TXT" and "a.txt" share one key. Without it, they stay apart.
    auto key = [](const std::string& s) { return Fold ? Folded(s) : s; };
    const std::vector<std::string> names = {"A.TXT", "a.txt", "B.DAT", "b.DAT", "C", "", "LONG NAME OF A FILE.BMP",
                                            "long name of a file.bmp", "D1", "D2", "D3", "D4"};
    std::mt19937 random(seed);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].name = names[random() % names.size()];

    for (int step = 0; step < 4000; ++step) {
        const int row = int(random() % rows.size());
        switch (random() % 3) {
        case 0:   // put in
            if (!in[size_t(row)]) {
                table.Insert(row);
                in[size_t(row)] = true;
                // emplace leaves an existing key alone, so the row inserted first keeps the name,
                // just as the table must.
                expected.emplace(key(rows[size_t(row)].name), row);
            }
            break;
        case 1: {   // taken out
            if (in[size_t(row)]) {
                table.Erase(row);
                in[size_t(row)] = false;
                auto at = expected.find(key(rows[size_t(row)].name));
                // Erasing a row that shares a name but does not hold it must leave the holder in
                // place.
                if (at != expected.end() && at->second == row)
                    expected.erase(at);
            }
            break;
        }
        // A row is renamed only while it is out of the table, so every row inside is still under
        // the name it was inserted with.
        default:   // renamed while out of the table
            if (!in[size_t(row)])
                rows[size_t(row)].name = names[random() % names.size()];
            break;
        }
        for (const std::string& n : names) {
            auto at = expected.find(key(n));
            ASSERT_EQ(table.Find(n), at == expected.end() ? -1 : at->second)
                << "seed " << seed << ", step " << step << ", name \"" << n << "\"";
        }
    }
}

// Twenty seeds, each run both exact and letter-folded.
TEST(RowNamesTest, AnswersAsAMapOfNamesDoesExactlyAndWithLettersFolded)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        CheckAgainstMap<false>(seed);
        CheckAgainstMap<true>(seed);
    }
}

TEST(RowNamesTest, GrowsAndKeepsEveryRowOfALargeArchive)
{
    // 100000 rows force the table to grow well past its starting size. Every seventh row is then
    // erased, and each lookup is made in lowercase so the folding is tested too. FILE100000.DAT is
    // one past the last row and is never found.
    std::vector<NamedRow> rows(100000);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].name = "FILE" + std::to_string(i) + ".DAT";
    RowNames<std::vector<NamedRow>, true> table(rows);
    for (int i = 0; i < int(rows.size()); ++i)
        table.Insert(i);
    for (int i = 0; i < int(rows.size()); i += 7)
        table.Erase(i);
    for (int i = 0; i < int(rows.size()); ++i)
        ASSERT_EQ(table.Find("file" + std::to_string(i) + ".dat"), i % 7 == 0 ? -1 : i) << i;
    EXPECT_EQ(table.Find("FILE100000.DAT"), -1);
}

// Every holder of a name, as the archive writer keeps them: rows (ids from 0) and
// additions (ids from -2 down), several under one name, letters folded.
TEST(NameTableTest, EveryHolderOfANameIsFoundAsInAMultimap)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::vector<std::string> rows(40), added(24);
        // Ids 0 and up index rows. Ids from -2 down index the additions: -2 is added[0] and -25 is
        // added[23]. The id -1 is never used.
        auto nameOf = [&](int id) -> const std::string& { return id >= 0 ? rows[size_t(id)] : added[size_t(-id - 2)]; };
        NameTable<decltype(nameOf), true> table(nameOf);
        std::vector<int> ids;
        for (int i = 0; i < int(rows.size()); ++i)
            ids.push_back(i);
        for (int i = 0; i < int(added.size()); ++i)
            ids.push_back(-i - 2);
        const std::vector<std::string> names = {"A.TXT", "a.txt", "B.DAT", "b.DAT", "", "LONG NAME.BMP", "D1", "D2"};
        std::mt19937 random(seed);
        // nameOf hands out const references, so names are assigned through const_cast on the
        // vectors it reads.
        for (int id : ids)
            const_cast<std::string&>(nameOf(id)) = names[random() % names.size()];
        std::multimap<std::string, int> expected;
        std::map<int, bool> in;
        for (int step = 0; step < 4000; ++step) {
            const int id = ids[random() % ids.size()];
            switch (random() % 3) {
            case 0:
                if (!in[id]) {
                    table.Add(id);
                    in[id] = true;
                    expected.emplace(Folded(nameOf(id)), id);
                }
                break;
            case 1:
                if (in[id]) {
                    table.Erase(id);
                    in[id] = false;
                    // Only one pair for this id is removed, as the table must do, even when
                    // several ids share the name.
                    auto range = expected.equal_range(Folded(nameOf(id)));
                    for (auto at = range.first; at != range.second; ++at)
                        if (at->second == id) {
                            expected.erase(at);
                            break;
                        }
                }
                break;
            default:
                if (!in[id])
                    const_cast<std::string&>(nameOf(id)) = names[random() % names.size()];
                break;
            }
            for (const std::string& n : names) {
                std::vector<int> want, got;
                auto range = expected.equal_range(Folded(n));
                for (auto at = range.first; at != range.second; ++at)
                    want.push_back(at->second);
                // The order in which ForEach reports holders is not pinned down, so both lists are
                // sorted before they are compared.
                table.ForEach(n, [&](int held) { got.push_back(held); });
                std::sort(want.begin(), want.end());
                std::sort(got.begin(), got.end());
                ASSERT_EQ(got, want) << "seed " << seed << ", step " << step << ", name \"" << n << "\"";
            }
        }
    }
}

} // namespace
