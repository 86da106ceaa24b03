// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ENGINE_NAMEMASK_H
#define VEZ_ENGINE_NAMEMASK_H

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

// File-name patterns: `*` stands for any run of characters, `?` for one, and a name
// matches when one of the patterns matches it whole. Names are matched as the archive
// stores them, byte for byte, so matching a million rows costs no conversions.
//
// They come in two writings:
// - the window's masks, such as "*.BMP;PIC?Z.*": patterns separated by `;`, blanks around
//   them dropped, `*` and `?` the only special characters, letter case ignored;
// - a shell wildcard, as the command line takes it: one pattern read as fnmatch() without
//   flags reads it in the C locale, so also bracket expressions ("[A-Z]", "[!0-9]",
//   "[[:digit:]]") and `\` taking the next character as it is; letter case counted or ignored.
// Ignoring letter case folds ASCII and Latin-1 letters.
class NameMask {
public:
    enum class LetterCase { Counted, Ignored };

    explicit NameMask(const wxString& patterns);
    // The bytes are taken as given: nothing is trimmed or split, and no character set is
    // assumed. A malformed pattern (a trailing `\`, an unknown class name, a range without
    // its end) matches nothing.
    static NameMask ShellPattern(const std::string& pattern, LetterCase letterCase);

    bool Matches(const char* name) const;
    // No pattern that can match (an empty or blank mask, a malformed shell pattern):
    // matches nothing.
    bool Empty() const { return patterns.empty(); }

private:
    struct Step {
        enum Kind : uint8_t { Byte, AnyByte, AnyRun, Set } kind;
        unsigned char byte;  // Byte: folded when letter case is ignored
        uint32_t set;        // Set: index into `sets`
    };
    using Steps = std::vector<Step>;

    NameMask() = default;
    bool compileShell(const std::string& pattern, Steps& steps);
    bool matchOne(const Steps& steps, const unsigned char* name) const;

    std::vector<Steps> patterns;
    std::vector<std::bitset<256>> sets;  // bytes a bracket expression takes, folded when ignoring case
    bool ignoreCase = true;
};

#endif
