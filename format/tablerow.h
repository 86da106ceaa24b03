// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_FORMAT_TABLEROW_H
#define VEZ_FORMAT_TABLEROW_H

#include <cstdint>

#include "format/filetypes.h"

// One file listed by a directory section, as the reader turns it into a row.
struct TableRow {
    char filename[40];     // at most 39 characters, always terminated
    char veskname[16];     // archive holding the data; at most 15 characters, terminated
    uint8_t cdNum;
    int32_t compression;   // CompressionType
    Filetype type;
    uint32_t size;
    uint32_t offset;
    uint32_t dataOffset;
    int32_t index;
};

#endif
