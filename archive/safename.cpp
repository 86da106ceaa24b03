#include "archive/safename.h"

#include <wx/string.h>

std::string SafeEntryName(const char* name)
{
    std::string out = ArchiveTextToUtf8(name);
    for (char& c : out) {
        // Control characters make names that terminals and file managers show badly.
        if (c == '/' || c == '\\' || (static_cast<unsigned char>(c) < 0x20))
            c = '_';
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
