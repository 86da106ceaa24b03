#include "engine/namemask.h"

#include <wx/arrstr.h>

namespace {

// Latin-1 letters fold too: names that are not UTF-8 are shown as Latin-1.
unsigned char fold(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    return c;
}

// Iterative matching with one remembered star: linear in practice, and never the
// exponential backtracking of a naive recursive matcher on patterns like "*a*a*a*b".
bool matchOne(const std::string& pattern, const char* name)
{
    const unsigned char* n = reinterpret_cast<const unsigned char*>(name);
    size_t p = 0;
    size_t starP = std::string::npos;
    const unsigned char* starN = nullptr;
    while (*n) {
        if (p < pattern.size() && (pattern[p] == '?' || static_cast<unsigned char>(pattern[p]) == fold(*n))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

NameMask::NameMask(const wxString& text)
{
    for (wxString part : wxSplit(text, ';', '\0')) {
        part.Trim(true).Trim(false);
        if (part.empty())
            continue;
        // A name that is not UTF-8 is shown as Latin-1, so a pattern may stand for either.
        std::vector<std::string> forms{std::string(part.utf8_str())};
        wxCharBuffer latin1 = part.mb_str(wxConvISO8859_1);
        if (latin1.data() && latin1.length() > 0 && forms[0] != latin1.data())
            forms.push_back(latin1.data());
        for (std::string& bytes : forms) {
            for (char& c : bytes)
                c = static_cast<char>(fold(static_cast<unsigned char>(c)));
            patterns.push_back(bytes);
        }
    }
}

bool NameMask::Matches(const char* name) const
{
    if (!name)
        return false;
    for (const std::string& p : patterns)
        if (matchOne(p, name))
            return true;
    return false;
}
