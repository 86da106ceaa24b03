// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_FORMAT_VSKFORMAT_H
#define VEZ_FORMAT_VSKFORMAT_H

// Layout of a .vsk archive: positions and sizes of the fields this program reads or writes.
// docs/vsk-format.md describes the format in prose.

#include <cstdint>
#include <cstring>

const uint32_t SIGNATURE_WORD1_POS = 0;       // "RA3!"
const uint32_t SIGNATURE_WORD2_POS = 4;       // "Vesk"
const uint32_t SECTION_TABLE_OFFSET_POS = 20;
const uint32_t FILE_HEADER_SIZE = 24;

const uint32_t SECTION_COUNT_SIZE = 4;
const uint32_t SECTION_RECORD_SIZE = 28;
const uint32_t SECTION_TAG_POS = 0;
const uint32_t SECTION_VERSION_POS = 4;
const uint32_t SECTION_HEADER_OFFSET_POS = 20;
const uint32_t SECTION_BODY_OFFSET_POS = 24;

// Section tags as 32-bit values read little-endian from the file.
const uint32_t SECTION_TAG_DDIR = 0x44446972;   // bytes "riDD"
const uint32_t SECTION_TAG_DATA = 0x44617461;   // bytes "ataD"
const uint32_t DDIR_VERSION_WITH_DISC = 65538;  // adds the disc number to the header

const uint32_t DDIR_NAME_POS = 0;
const uint32_t DDIR_NAME_SIZE = 32;
const uint32_t DDIR_COUNT_POS = 80;
const uint32_t DDIR_HEADER_SIZE = 84;   // the disc-number block follows for version 65538

const uint32_t ENTRY_SIZE_POS = 0;
const uint32_t ENTRY_OFFSET_POS = 4;
const uint32_t ENTRY_CODE_POS = 13;
const uint32_t ENTRY_NAME_LEN_POS = 14;
const uint32_t ENTRY_NAME_POS = 15;
const uint32_t DIR_ENTRY_MIN_SIZE = 16;  // 15 fixed bytes and the name's terminator
const uint32_t ENTRY_NAME_FIELD = 40;    // bytes of the name the reader takes

const uint32_t STORED_CODE_NONE = 0;
const uint32_t STORED_CODE_ZLIB = 1;     // note: swapped against the kinds held in a row
const uint32_t STORED_CODE_LZO = 2;
const uint32_t STORED_CODE_UNKNOWN = 3;

const uint32_t COMPRESSED_HEADER_SIZE = 8;  // uncompressed size, compressed size

inline uint32_t LoadU32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t LoadU16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

inline void StoreU32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline void StoreU16(unsigned char* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

#endif
