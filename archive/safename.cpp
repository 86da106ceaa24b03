#include "archive/safename.h"

std::string SafeEntryName(const char* name)
{
    std::string out = name ? name : "";
    for (char& c : out) {
        if (c == '/' || c == '\\')
            c = '_';
    }
    if (out.empty() || out == "." || out == "..")
        out.insert(0, "_");
    return out;
}
