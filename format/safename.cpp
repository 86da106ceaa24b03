// SPDX-License-Identifier: GPL-2.0-or-later
// Entry names made safe as path components, and archive text as UTF-8.
#include "format/safename.h"

#include <wx/string.h>

std::string SafeEntryName(const char* name)
{
    const std::string utf8 = ArchiveTextToUtf8(name);
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Control characters (C0, DEL and C1) make names that terminals and file managers
        // show badly. C1 characters are U+0080 to U+009F: 0xC2 followed by 0x80 to 0x9F.
        if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            out += '_';
            ++i;
        } else if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) {
            out += '_';
        } else {
            out += char(c);
        }
    }
    if (out.empty() || out == "." || out == "..")
        out.insert(0, "_");
    return out;
}

std::string ArchiveTextToUtf8(const char* text)
{
    if (!text)
        return std::string();
    wxString s = wxString::FromUTF8(text);
    if (s.empty() && *text)
        s = wxString::From8BitData(text);  // the game's own names are in a Windows code page
    return std::string(s.utf8_str());
}

wxString ArchiveText(const char* text)
{
    return wxString::FromUTF8(ArchiveTextToUtf8(text).c_str());
}
