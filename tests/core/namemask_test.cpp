// SPDX-License-Identifier: GPL-2.0-or-later
// The name patterns vesk and the window's masks share, checked against fnmatch() and in both letter cases.
#include <string>

#include <fnmatch.h>

#include <gtest/gtest.h>

#include "engine/namemask.h"

namespace {

using LetterCase = NameMask::LetterCase;

// With letter case counted, a shell wildcard selects exactly the names fnmatch() without
// flags selects. This process runs in the C locale, as vesk does, so both go byte by byte.
TEST(NameMaskShell, CaseCountedSelectsWhatFnmatchSelects)
{
    const char* patterns[] = {
        // stars and single characters, including patterns that make a naive matcher backtrack
        "", "*", "?", "??", "*.WAV", "A*B", "*A*B*", "a*a*a*b", "*?*?", ".*", "*/*",
        // bracket expressions
        "[AB]*", "[!AB]*", "[^AB]*", "[A-C]?", "[z-a]", "[]A]", "[!]A]", "[A-]", "[-A]", "[--0]", "[]-a]",
        "[[:digit:]]*", "[[:upper:][:digit:]]", "[![:alpha:]]*", "[[:punct:]]", "[[:space:]]", "[[:xdigit:]]*",
        "[[.a.]-c]", "[[=b=]]", "[\\]]", "[\\!]", "[a\\-c]", "*.[Tt][Xx][Tt]", "[\xC0-\xFF]*",
        // quoting
        "\\*", "\\[A]", "\\a", "A\\",
        // malformed: unterminated brackets stand for `[`; the rest match nothing
        "[", "[A", "[]", "[!", "[[", "A[B", "*[", "[[:alpha:]", "[[:foo:]]", "[a-", "[[.ab.]]", "[b[.x",
    };
    const char* names[] = {
        "", "A", "B", "a", "b", "c", "AB", "ab", "AXB", "A.WAV", "a.wav", "x.txt", "X.TxT", ".hidden", "a/b",
        "]", "-", "!", "[", "[A", "[]", "A[B", "\\", "*", "0", "5", "F", " ", "\t",
        "aaaaaaaaaaaaaaaaaaaaaaaab", "aaaaaaaaaaaaaaaaaaaaaaaac", "\xE9", "\xC9.WAV",
    };
    for (const char* p : patterns) {
        NameMask mask = NameMask::ShellPattern(p, LetterCase::Counted);
        for (const char* n : names)
            EXPECT_EQ(mask.Matches(n), fnmatch(p, n, 0) == 0) << "pattern " << p << ", name " << n;
    }
    EXPECT_FALSE(NameMask::ShellPattern("*", LetterCase::Counted).Matches(nullptr));
}

// Each row: one pattern and name, matched with letter case counted and ignored. Ignoring
// case folds as the window's masks do (ASCII, and Latin-1 for names stored in it) and
// leaves the wildcard syntax as it is.
TEST(NameMaskShell, LetterCaseCountedOrIgnored)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool counted;
        bool ignored;
    } cases[] = {
        {"*.wav", "MUSIC.WAV", false, true},
        {"*.WAV", "music.wav", false, true},
        {"readme.txt", "README.TXT", false, true},
        {"README.TXT", "README.TXT", true, true},
        {"[a-c]*", "B", false, true},
        {"[A-C]*", "b", false, true},
        {"[!a]*", "A", true, false},
        {"[^A]*", "a", true, false},
        {"[[:lower:]]", "Q", false, true},
        {"\\a*", "AB", false, true},
        {"pic[0-9].bmp", "PIC2.BMP", false, true},
        {"pic[0-9].bmp", "PICX.BMP", false, false},
        {"[", "[", true, true},
        {"caf\xE9.*", "CAF\xC9.TXT", false, true},   // Latin-1 e and E with acute
        {"\xD7", "\xF7", false, false},               // multiplication and division signs are no letters
        {"a*a*a*b", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAC", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        EXPECT_EQ(NameMask::ShellPattern(c.pattern, LetterCase::Counted).Matches(c.name), c.counted);
        EXPECT_EQ(NameMask::ShellPattern(c.pattern, LetterCase::Ignored).Matches(c.name), c.ignored);
    }
}

TEST(NameMaskShell, MalformedPatternsAreEmptyAndTheEmptyPatternIsNot)
{
    for (const char* bad : {"A\\", "[[:foo:]]", "[a-", "x[[.ab.]]"})
        EXPECT_TRUE(NameMask::ShellPattern(bad, LetterCase::Counted).Empty()) << bad;
    NameMask empty = NameMask::ShellPattern("", LetterCase::Counted);
    EXPECT_FALSE(empty.Empty());
    EXPECT_TRUE(empty.Matches(""));
    EXPECT_FALSE(empty.Matches("A"));
}

// The window's masks keep their own writing next to shell wildcards: `[` and `\` are
// ordinary characters there, `;` separates patterns, and a `*` stays a wildcard even
// where the name holds one.
TEST(NameMaskWindow, OnlyStarQuestionMarkAndSemicolonAreSpecial)
{
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    } cases[] = {
        {"PIC[1].BMP", "pic[1].bmp", true},
        {"PIC[1].BMP", "PIC1.BMP", false},
        {"A\\B", "a\\b", true},
        {"A\\B", "AB", false},
        {"*", "A*B", true},
        {"A*", "a*b", true},
        {"X;A?", "a*", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameMask(wxString::FromUTF8(c.mask)).Matches(c.name), c.matches) << c.mask << " / " << c.name;
}

} // namespace
