// SPDX-License-Identifier: GPL-2.0-or-later
// Rows as the files of one folder: one name each, duplicates numbered, and lookups.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/entryfolder.h"

namespace {

// Builds a folder from the given names and returns the name each row ends up with. Along the way
// it checks that Find on each name gives back that row.
std::vector<std::string> NamesOf(const std::vector<std::string>& own)
{
    EntryFolder f;
    f.Build(int(own.size()), [&](int row) { return own[size_t(row)]; });
    std::vector<std::string> out;
    for (int i = 0; i < f.Count(); ++i) {
        out.push_back(f.Name(i));
        EXPECT_EQ(f.Find(f.Name(i)), i) << f.Name(i);
    }
    return out;
}

// The cases show the number goes before the last dot, or at the end when the only dot leads the
// name. Names that differ only in letter case count as different names.
TEST(EntryFolder, DuplicatesTakeTheFirstFreeNumberedName)
{
    struct Case {
        const char* what;
        std::vector<std::string> own, expected;
    } cases[] = {
        {"unique", {"A.TXT", "B.TXT"}, {"A.TXT", "B.TXT"}},
        {"three alike", {"A.TXT", "A.TXT", "A.TXT"}, {"A.TXT", "A (2).TXT", "A (3).TXT"}},
        // A row's own name is never taken by an earlier duplicate.
        {"own name wins", {"A.TXT", "A.TXT", "A (2).TXT"}, {"A.TXT", "A (3).TXT", "A (2).TXT"}},
        {"no extension", {"noext", "noext"}, {"noext", "noext (2)"}},
        {"leading dot", {".hidden", ".hidden"}, {".hidden", ".hidden (2)"}},
        {"last dot", {"a.b.c", "a.b.c"}, {"a.b.c", "a.b (2).c"}},
        {"letter case differs", {"a.txt", "A.TXT"}, {"a.txt", "A.TXT"}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NamesOf(c.own), c.expected);
    }
}

// There are 100000 rows over 60000 names, so rows 60000 to 99999 repeat F0 to F39999 and take
// "(2)". Row 99999 is F39999 (2). F40000 appears once, so it gets no "(2)", and F60000 never
// appears.
TEST(EntryFolder, FindsEveryRowOfALargeFolderAndNothingElse)
{
    std::vector<std::string> own;
    for (int i = 0; i < 100000; ++i)
        own.push_back("F" + std::to_string(i % 60000) + ".DAT");
    EntryFolder f;
    f.Build(int(own.size()), [&](int row) { return own[size_t(row)]; });
    EXPECT_EQ(f.Find("F59999.DAT"), 59999);
    EXPECT_EQ(f.Find("F39999 (2).DAT"), 99999);
    EXPECT_EQ(f.Find("F40000 (2).DAT"), -1);
    EXPECT_EQ(f.Find("F60000.DAT"), -1);
    EXPECT_EQ(f.Find(""), -1);
    EntryFolder empty;
    EXPECT_EQ(empty.Find("A"), -1);
}

} // namespace
