// SPDX-License-Identifier: GPL-2.0-or-later
// File-name patterns: the window's masks and vesk's shell wildcards.
#include "engine/namemask.h"

#include <array>

#include <wx/arrstr.h>

namespace {

// Latin-1 letters fold too: names that are not UTF-8 are shown as Latin-1.
unsigned char foldByte(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    return c;
}

// One look-up per name byte instead of two comparisons: masks run over a million rows.
const std::array<unsigned char, 256>& foldTable()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[c] = foldByte(static_cast<unsigned char>(c));
        return t;
    }();
    return table;
}

bool isUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool isLower(int c) { return c >= 'a' && c <= 'z'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isAlpha(int c) { return isUpper(c) || isLower(c); }
bool isAlnum(int c) { return isAlpha(c) || isDigit(c); }
bool isGraph(int c) { return c > ' ' && c < 0x7f; }

// The character classes of the C locale, whatever locale the process runs in, so that a
// wildcard selects the same rows in every program. False for a name that is no class.
bool addClass(const std::string& name, std::bitset<256>& set)
{
    struct Class {
        const char* name;
        bool (*takes)(int);
    };
    static const Class classes[] = {
        {"alnum", isAlnum},
        {"alpha", isAlpha},
        {"blank", [](int c) { return c == ' ' || c == '\t'; }},
        {"cntrl", [](int c) { return c < ' ' || c == 0x7f; }},
        {"digit", isDigit},
        {"graph", isGraph},
        {"lower", isLower},
        {"print", [](int c) { return c >= ' ' && c < 0x7f; }},
        {"punct", [](int c) { return isGraph(c) && !isAlnum(c); }},
        {"space", [](int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }},
        {"upper", isUpper},
        {"xdigit", [](int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }},
    };
    for (const Class& k : classes) {
        if (name == k.name) {
            for (int c = 0; c < 0x80; ++c)
                if (k.takes(c))
                    set.set(c);
            return true;
        }
    }
    return false;
}

unsigned char byteAt(const std::string& s, size_t i)
{
    return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

// One member of a bracket expression that may begin or end a range: a byte, `\` and the
// byte it quotes, or a collating symbol "[.x.]" (the C locale names single characters
// only). False when the pattern ends inside it.
bool readMember(const std::string& s, size_t& j, unsigned char& out)
{
    if (j >= s.size())
        return false;
    if (s[j] == '\\') {
        if (j + 1 >= s.size())
            return false;
        out = byteAt(s, j + 1);
        j += 2;
        return true;
    }
    if (s[j] == '[' && byteAt(s, j + 1) == '.') {
        if (s.find(".]", j + 2) != j + 3)
            return false;
        out = byteAt(s, j + 2);
        j += 5;
        return true;
    }
    out = byteAt(s, j++);
    return true;
}

enum class Bracket { Closed, Unterminated, Malformed };

// Reads the bracket expression whose `[` lies just before s[i], gathering its members
// into `set`. When it is closed, `i` moves past its `]`. A `]` right after the `[` (or
// after the `!` or `^` that negates the expression) is a member, as is a `-` at either
// end; ranges go by byte value, as in the C locale.
Bracket readBracket(const std::string& s, size_t& i, std::bitset<256>& set, bool& negated)
{
    size_t j = i;
    negated = byteAt(s, j) == '!' || byteAt(s, j) == '^';
    if (negated)
        ++j;
    for (bool first = true;; first = false) {
        if (j >= s.size())
            return Bracket::Unterminated;
        if (s[j] == ']' && !first) {
            i = j + 1;
            return Bracket::Closed;
        }
        if (s[j] == '[' && byteAt(s, j + 1) == ':') {
            // Only lower-case letters up to ":]" make a class name; anything else leaves
            // the `[` an ordinary member.
            size_t k = j + 2;
            while (k < s.size() && s[k] >= 'a' && s[k] < 'z')
                ++k;
            if (byteAt(s, k) == ':' && byteAt(s, k + 1) == ']') {
                if (!addClass(s.substr(j + 2, k - j - 2), set))
                    return Bracket::Malformed;
                j = k + 2;
                continue;
            }
        } else if (s[j] == '[' && byteAt(s, j + 1) == '=' && j + 4 < s.size() && s[j + 3] == '=' &&
                   s[j + 4] == ']') {
            // An equivalence class: in the C locale, the one character it names.
            set.set(byteAt(s, j + 2));
            j += 5;
            continue;
        }
        unsigned char low = 0, high = 0;
        if (!readMember(s, j, low))
            return Bracket::Malformed;
        if (byteAt(s, j) == '-' && byteAt(s, j + 1) != ']') {
            ++j;
            if (!readMember(s, j, high))
                return Bracket::Malformed;
            for (unsigned c = low; c <= high; ++c)
                set.set(c);
        } else {
            set.set(low);
        }
    }
}

} // namespace

NameMask::NameMask(const wxString& text)
{
    const auto& fold = foldTable();
    for (wxString part : wxSplit(text, ';', '\0')) {
        part.Trim(true).Trim(false);
        if (part.empty())
            continue;
        // A name that is not UTF-8 is shown as Latin-1, so a pattern may stand for either.
        std::vector<std::string> forms{std::string(part.utf8_str())};
        wxCharBuffer latin1 = part.mb_str(wxConvISO8859_1);
        if (latin1.data() && latin1.length() > 0 && forms[0] != latin1.data())
            forms.push_back(latin1.data());
        for (const std::string& bytes : forms) {
            Steps steps;
            for (char ch : bytes) {
                unsigned char c = static_cast<unsigned char>(ch);
                if (c == '*') {
                    if (steps.empty() || steps.back().kind != Step::AnyRun)
                        steps.push_back({Step::AnyRun, 0, 0});
                } else if (c == '?') {
                    steps.push_back({Step::AnyByte, 0, 0});
                } else {
                    steps.push_back({Step::Byte, fold[c], 0});
                }
            }
            patterns.push_back(std::move(steps));
        }
    }
}

NameMask NameMask::ShellPattern(const std::string& pattern, LetterCase letterCase)
{
    NameMask mask;
    mask.ignoreCase = letterCase == LetterCase::Ignored;
    Steps steps;
    if (mask.compileShell(pattern, steps))
        mask.patterns.push_back(std::move(steps));
    return mask;
}

// False for a malformed pattern, which then matches nothing. fnmatch() reads a bracket
// expression twice, member by member until one takes the name's byte, then on to its end
// by looser rules; on malformed or self-contradicting expressions (an unknown class name
// after a member that matched, a range ending in a `[` that a class name follows) its
// answer then depends on the name. Such patterns say nothing sensible and are not
// followed that far.
bool NameMask::compileShell(const std::string& s, Steps& steps)
{
    const auto& fold = foldTable();
    auto byte = [&](unsigned char c) { steps.push_back({Step::Byte, ignoreCase ? fold[c] : c, 0}); };
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i++]);
        if (c == '*') {
            if (steps.empty() || steps.back().kind != Step::AnyRun)
                steps.push_back({Step::AnyRun, 0, 0});
        } else if (c == '?') {
            steps.push_back({Step::AnyByte, 0, 0});
        } else if (c == '\\') {
            if (i >= s.size())
                return false;
            byte(static_cast<unsigned char>(s[i++]));
        } else if (c == '[') {
            std::bitset<256> set;
            bool negated = false;
            size_t end = i;
            Bracket read = readBracket(s, end, set, negated);
            if (read == Bracket::Malformed)
                return false;
            if (ignoreCase) {
                for (int b = 0; b < 256; ++b)
                    if (set.test(b))
                        set.set(fold[b]);
            }
            if (read == Bracket::Unterminated) {
                // No closing `]`: the `[` stands for itself and what follows it is read again.
                byte('[');
                continue;
            }
            if (negated)
                set.flip();
            i = end;
            steps.push_back({Step::Set, 0, static_cast<uint32_t>(sets.size())});
            sets.push_back(set);
        } else {
            byte(c);
        }
    }
    return true;
}

// Iterative matching with one remembered star: linear in practice, and never the
// exponential backtracking of a naive recursive matcher on patterns like "*a*a*a*b".
// Every step but the star takes exactly one byte, which is what makes one remembered
// star enough.
bool NameMask::matchOne(const Steps& steps, const unsigned char* n) const
{
    const auto& fold = foldTable();
    const size_t count = steps.size();
    size_t p = 0;
    size_t starP = std::string::npos;
    const unsigned char* starN = nullptr;
    while (*n) {
        if (p < count) {
            const Step& s = steps[p];
            unsigned char c = ignoreCase ? fold[*n] : *n;
            bool takes = s.kind == Step::AnyByte || (s.kind == Step::Byte && s.byte == c) ||
                         (s.kind == Step::Set && sets[s.set].test(c));
            if (takes) {
                ++p;
                ++n;
                continue;
            }
            if (s.kind == Step::AnyRun) {
                starP = p++;
                starN = n;
                continue;
            }
        }
        if (starP == std::string::npos)
            return false;
        p = starP + 1;
        n = ++starN;
    }
    while (p < count && steps[p].kind == Step::AnyRun)
        ++p;
    return p == count;
}

bool NameMask::Matches(const char* name) const
{
    if (!name)
        return false;
    for (const Steps& steps : patterns)
        if (matchOne(steps, reinterpret_cast<const unsigned char*>(name)))
            return true;
    return false;
}
