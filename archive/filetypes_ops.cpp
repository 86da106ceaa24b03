// Name and extension mapping of the manager. Case is significant throughout: the
// game's archives name their files in upper case, and a lower-case extension is unknown.
#include <cstring>

#include "archive/veskmanager.h"

namespace {

struct Token {
    const char* text;
    Filetype type;
};

const Token kTokens[] = {
    {"MP3", FILETYPE_MP3}, {"BMP", FILETYPE_BMP}, {"EXE", FILETYPE_EXE}, {"ANM", FILETYPE_ANM},
    {"ACT", FILETYPE_ACT}, {"MOM", FILETYPE_MOM}, {"WAV", FILETYPE_WAV}, {"411", FILETYPE_WAV},
    {"OO1", FILETYPE_WAV}, {"HTM", FILETYPE_HTM}, {"TXT", FILETYPE_TXT}, {"YAK", FILETYPE_YAK},
    {"SIF", FILETYPE_SIF}, {"NVC", FILETYPE_NVC}, {"GAS", FILETYPE_GAS}, {"STK", FILETYPE_STK},
    {"DOC", FILETYPE_DOC}, {"BSP", FILETYPE_BSP}, {"SCN", FILETYPE_SCN}, {"MOD", FILETYPE_MOD},
    {"SHP", FILETYPE_SHP}, {"MUL", FILETYPE_MUL}, {"SEQ", FILETYPE_SEQ}, {"CFG", FILETYPE_CFG},
    {"FON", FILETYPE_FON}, {"CUR", FILETYPE_CUR}, {"DLL", FILETYPE_DLL}, {"ZIP", FILETYPE_ZIP},
};

} // namespace

Filetype VeskManager::determineFileType(const char* name) const
{
    if (!name)
        return FILETYPE_UNKNOWN;
    const char* dot = std::strchr(name, '.');
    if (!dot)
        return FILETYPE_UNKNOWN;
    return ExtToFiletype(dot + 1);
}

Filetype VeskManager::ExtToFiletype(const char* ext) const
{
    if (!ext)
        return FILETYPE_UNKNOWN;
    // strncmp stops at the terminator, so a shorter extension never matches.
    for (const Token& t : kTokens) {
        if (std::strncmp(ext, t.text, 3) == 0)
            return t.type;
    }
    return FILETYPE_UNKNOWN;
}

void VeskManager::FiletypeToExt(Filetype type, char* out) const
{
    const char* key = FiletypeKey(type);
    if (!out || !key)
        return;
    std::memcpy(out, key, 3);
}
