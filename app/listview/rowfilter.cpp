// SPDX-License-Identifier: GPL-2.0-or-later
// The filter field's test of one row: a text contained in the name, or a mask, and a type.
#include "app/listview/rowfilter.h"

#include <cstring>

#include "engine/namemask.h"

namespace {

bool isMask(const wxString& text)
{
    return text.find_first_of("*?;") != wxString::npos;
}

unsigned char lowerAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

} // namespace

RowFilter::RowFilter(const wxString& filterText, int filterType)
    : text(filterText), type(filterType < 0 ? -1 : filterType), anyName(filterText.empty())
{
    if (anyName)
        return;
    if (!isMask(text) && text.IsAscii()) {
        plainAscii = true;
        for (char c : std::string(text.ToAscii()))
            needle.push_back(char(lowerAscii(static_cast<unsigned char>(c))));
        return;
    }
    // A plain text beyond ASCII is a mask that finds it anywhere: names that are not
    // UTF-8 then fold their Latin-1 letters as the masks do.
    mask = std::make_shared<NameMask>(isMask(text) ? text : "*" + text + "*");
}

RowFilter::~RowFilter() = default;
RowFilter::RowFilter(const RowFilter& other) = default;
RowFilter& RowFilter::operator=(const RowFilter& other) = default;

bool RowFilter::nameMatches(const char* name) const
{
    if (anyName)
        return true;
    if (!name)
        return false;
    if (!plainAscii)
        return mask->Matches(name);
    // Names are at most a few dozen bytes: a plain scan beats building anything.
    const unsigned char* n = reinterpret_cast<const unsigned char*>(name);
    const unsigned char* k = reinterpret_cast<const unsigned char*>(needle.data());
    size_t len = needle.size();
    unsigned char first = k[0];
    for (; *n; ++n) {
        if (lowerAscii(*n) != first)
            continue;
        size_t i = 1;
        while (i < len && n[i] && lowerAscii(n[i]) == k[i])
            ++i;
        if (i == len)
            return true;
    }
    return false;
}

bool RowFilter::Matches(const char* name, int rowType) const
{
    if (type >= 0 && rowType != type)
        return false;
    return nameMatches(name);
}

bool RowFilter::Narrows(const RowFilter& wider) const
{
    if (wider.type >= 0 && wider.type != type)
        return false;
    if (wider.anyName)
        return true;
    if (!plainAscii || !wider.plainAscii)
        return false;
    return needle.find(wider.needle) != std::string::npos;
}
