// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_LISTVIEW_ROWFILTER_H
#define VEZ_APP_LISTVIEW_ROWFILTER_H

#include <memory>
#include <string>

#include <wx/string.h>

class NameMask;

// Which rows the filter field lets through: a name that contains the text in any letter
// case, or, for a text with `*`, `?` or `;`, a name the text matches as a mask; and, when
// a type is chosen, only rows of that type. An empty text and no type let every row pass.
class RowFilter {
public:
    // `type` -1 for any type.
    explicit RowFilter(const wxString& text = wxString(), int type = -1);
    ~RowFilter();
    RowFilter(const RowFilter& other);
    RowFilter& operator=(const RowFilter& other);

    bool Matches(const char* name, int type) const;
    // Lets every row through.
    bool PassesAll() const { return anyName && type < 0; }
    // Every row this filter lets through also passes `wider`: typing one more letter
    // only has to look at the rows shown already.
    bool Narrows(const RowFilter& wider) const;

    const wxString& Text() const { return text; }
    int Type() const { return type; }

private:
    bool nameMatches(const char* name) const;

    wxString text;
    int type;
    bool anyName;
    // A plain ASCII text, folded to lower case: searched byte by byte.
    std::string needle;
    bool plainAscii = false;
    // Masks, and plain texts beyond ASCII, whose letters fold as the masks' do.
    std::shared_ptr<NameMask> mask;
};

#endif
