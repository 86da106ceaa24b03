#include "archive/filetypes.h"

namespace {

struct TypeInfo {
    const char* key;
    const char* description;
};

// A type number is used directly as the index here, so the entries must stay in the order of the
// type numbers.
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

// FiletypeToExt copies three bytes from this key and does nothing when it is null.
const char* FiletypeKey(int type)
{
    if (type < 0 || type >= FILETYPE_COUNT)
        return nullptr;
    return kTypes[type].key;
}

const char* CompressionText(int compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return "None";
    case COMPRESSION_LZO: return "LZO";
    case COMPRESSION_ZLIB: return "ZLib";
    case COMPRESSION_UNKNOWN: return "Unknown compression type";
    default: return "UNKNOWN!";
    }
}
