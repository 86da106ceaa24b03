#ifndef VEZ_ENGINE_NAMEMASK_H
#define VEZ_ENGINE_NAMEMASK_H

#include <string>
#include <vector>

#include <wx/string.h>

// A set of file-name patterns such as "*.BMP;PIC?Z.*": `*` stands for any run of
// characters, `?` for one, letter case does not count, and a name matches when any of
// the patterns separated by `;` matches it whole. Names are matched as the archive
// stores them, byte for byte, so matching a million rows costs no conversions.
class NameMask {
public:
    explicit NameMask(const wxString& patterns);

    bool Matches(const char* name) const;
    // No pattern at all (an empty or blank text): matches nothing.
    bool Empty() const { return patterns.empty(); }

private:
    std::vector<std::string> patterns;  // folded to lower case
};

#endif
