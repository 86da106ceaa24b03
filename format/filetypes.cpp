// SPDX-License-Identifier: GPL-2.0-or-later
// File types: their list texts and keys, and the type a name's extension gives.
#include "format/filetypes.h"

#include <cstring>

namespace {

// Key and list text of one type, looked up by the type's numeric value.
struct TypeInfo {
    const char* key;
    const char* description;
};

// Indexed by Filetype, so the order must follow the enum's numbers exactly: entry 3 is MP3 because
// FILETYPE_MP3 is 3, and moving any entry would give every later type the wrong key and
// description.
const TypeInfo kTypes[FILETYPE_COUNT] = {
    {"ACT", "ACT file?"},
    {"ANM", "Animation file"},
    {"BMP", "Bitmap"},
    {"MP3", "MP3 sound"},
    {"BSP", "Scene vertex data"},
    {"CFG", "Config file"},
    {"CUR", "Cursor file"},
    {"DOC", "Document"},
    {"DLL", "Dynamic link library"},
    {"EXE", "Application executable"},
    {"FON", "Font file"},
    {"GAS", "Tessengine auto script"},
    {"HTM", "HTML document"},
    {"MOD", "Model?"},
    {"MOM", "MOM file?"},
    {"MUL", "Lightmap file"},
    {"NVC", "Noun verb case file"},
    {"SCN", "Scene file"},
    {"SEQ", "SEQ file"},
    {"SIF", "Scene initialization file"},
    {"SHP", "Rezaz script file"},
    {"STK", "Sound track file"},
    {"TXT", "Text document"},
    {"???", "Unknown file type"},
    {"WAV", "Wav audio"},
    {"YAK", "Dialog file"},
    {"ZIP", "ZIP archive"},
};

} // namespace

const char* FiletypeDescription(int type)
{
    if (type < 0 || type >= FILETYPE_COUNT)
        return "???";
    return kTypes[type].description;
}

const char* FiletypeKey(int type)
{
    if (type < 0 || type >= FILETYPE_COUNT)
        return nullptr;
    return kTypes[type].key;
}

const char* CompressionText(int compression)
{
    // Takes the kinds held in a row, not the stored codes: stored code 1 is zlib, yet 1 here
    // prints "LZO".
    switch (compression) {
    case COMPRESSION_NONE: return "None";
    case COMPRESSION_LZO: return "LZO";
    case COMPRESSION_ZLIB: return "ZLib";
    case COMPRESSION_UNKNOWN: return "Unknown compression type";
    default: return "UNKNOWN!";
    }
}

namespace {

// Case is significant throughout: the game's archives name their files in upper case,
// and a lower-case extension is unknown.

struct Token {
    const char* text;
    Filetype type;
};

// Several extensions can give one type, as "411" and "OO1" both give WAV; the first match in this
// order wins.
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

Filetype FiletypeOfName(const char* name)
{
    if (!name)
        return FILETYPE_UNKNOWN;
    // Only the first dot counts: "A.B.BMP" is judged by "B.B" and comes out unknown.
    const char* dot = std::strchr(name, '.');
    if (!dot)
        return FILETYPE_UNKNOWN;
    return FiletypeOfExtension(dot + 1);
}

Filetype FiletypeOfExtension(const char* ext)
{
    if (!ext)
        return FILETYPE_UNKNOWN;
    // strncmp stops at the terminator, so a shorter extension never matches.
    for (const Token& t : kTokens) {
        // Only three characters are compared, so a longer extension matches by its start: "WAVE"
        // gives WAV.
        if (std::strncmp(ext, t.text, 3) == 0)
            return t.type;
    }
    return FILETYPE_UNKNOWN;
}
