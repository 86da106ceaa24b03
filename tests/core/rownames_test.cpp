// SPDX-License-Identifier: GPL-2.0-or-later
// The table of rows by name: against a map of names, through inserts, erases and renames
// in a table small enough that probes wrap around its end and erases move rows back.
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/edit/rownames.h"

namespace {

struct NamedRow {
    std::string name;
};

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
                expected.emplace(key(rows[size_t(row)].name), row);
            }
            break;
        case 1: {   // taken out
            if (in[size_t(row)]) {
                table.Erase(row);
                in[size_t(row)] = false;
                auto at = expected.find(key(rows[size_t(row)].name));
                if (at != expected.end() && at->second == row)
                    expected.erase(at);
            }
            break;
        }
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

TEST(RowNamesTest, AnswersAsAMapOfNamesDoesExactlyAndWithLettersFolded)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        CheckAgainstMap<false>(seed);
        CheckAgainstMap<true>(seed);
    }
}

TEST(RowNamesTest, GrowsAndKeepsEveryRowOfALargeArchive)
{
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

} // namespace
