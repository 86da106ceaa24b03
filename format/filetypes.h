// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_FORMAT_FILETYPES_H
#define VEZ_FORMAT_FILETYPES_H

#include <cstdint>

// The numeric values are fixed: the Type column sorts by them and callers pass them by number.
enum Filetype : int32_t {
    FILETYPE_ACT = 0,
    FILETYPE_ANM = 1,
    FILETYPE_BMP = 2,
    FILETYPE_MP3 = 3,
    FILETYPE_BSP = 4,
    FILETYPE_CFG = 5,
    FILETYPE_CUR = 6,
    FILETYPE_DOC = 7,
    FILETYPE_DLL = 8,
    FILETYPE_EXE = 9,
    FILETYPE_FON = 10,
    FILETYPE_GAS = 11,
    FILETYPE_HTM = 12,
    FILETYPE_MOD = 13,
    FILETYPE_MOM = 14,
    FILETYPE_MUL = 15,
    FILETYPE_NVC = 16,
    FILETYPE_SCN = 17,
    FILETYPE_SEQ = 18,
    FILETYPE_SIF = 19,
    FILETYPE_SHP = 20,
    FILETYPE_STK = 21,
    FILETYPE_TXT = 22,
    FILETYPE_UNKNOWN = 23,
    FILETYPE_WAV = 24,
    FILETYPE_YAK = 25,
    FILETYPE_ZIP = 26,
};

const int FILETYPE_COUNT = 27;

// The archive stores codes 1 and 2 the other way round; these are the kinds held in a row.
enum CompressionType : int32_t {
    COMPRESSION_NONE = 0,
    COMPRESSION_LZO = 1,
    COMPRESSION_ZLIB = 2,
    COMPRESSION_UNKNOWN = 3,
};

// List text of a type: its description, "???" for a value without one.
const char* FiletypeDescription(int type);

// List text of a compression kind; "UNKNOWN!" for a value outside the four kinds.
const char* CompressionText(int compression);

// Three-letter key of a type, terminated; null for a value without a key.
const char* FiletypeKey(int type);

// The type of a file by the extension after the first dot of its name, and by an
// extension alone (its first three characters, letter case significant).
Filetype FiletypeOfName(const char* name);
Filetype FiletypeOfExtension(const char* ext);

#endif
