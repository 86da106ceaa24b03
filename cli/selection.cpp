// SPDX-License-Identifier: GPL-2.0-or-later
// Which rows vesk extract takes: by name pattern, through the window's own matcher, and by type.
#include "cli/selection.h"

#include <string>

#include "archive/veskmanager.h"
#include "cli/output.h"
#include "engine/namemask.h"

namespace vesk {

std::vector<int> SelectRows(const VeskManager& m, const Options& o)
{
    const NameMask::LetterCase letterCase =
        o.ignoreCase ? NameMask::LetterCase::Ignored : NameMask::LetterCase::Counted;
    std::vector<NameMask> masks;
    masks.reserve(o.patterns.size());
    for (const std::string& pattern : o.patterns)
        masks.push_back(NameMask::ShellPattern(pattern, letterCase));

    std::vector<int> rows;
    // Every pattern is tested on every row, without stopping at the first match, so each pattern
    // that matches something is marked: for a.bmp, both '*.bmp' and 'a*' count.
    std::vector<char> patternUsed(masks.size(), 0);
    bool all = masks.empty() && o.types.empty();
    for (int i = 0; i < m.RowCount(); ++i) {
        const FileList* row = m.Row(i);
        bool take = all;
        // The type test is an or, so a row matching a type is taken even when no pattern matches
        // it.
        for (int t : o.types)
            take = take || row->type == t;
        for (size_t p = 0; p < masks.size(); ++p) {
            if (masks[p].Matches(row->filename)) {
                take = true;
                patternUsed[p] = 1;
            }
        }
        if (take)
            rows.push_back(i);
    }
    for (size_t p = 0; p < masks.size(); ++p) {
        // An unmatched pattern is only a message; the rows the others selected are still returned.
        if (!patternUsed[p])
            Diag("no entry matches '" + Escaped(o.patterns[p].c_str()) + "'");
    }
    return rows;
}

} // namespace vesk
