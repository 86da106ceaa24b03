// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ENGINE_OUTPUTSIZE_H
#define VEZ_ENGINE_OUTPUTSIZE_H

#include <cstdint>

#include "engine/entrydecoder.h"
#include "engine/status.h"

// The length of what extracting an entry writes, told from headers alone: a stored
// entry's size, a compressed entry's stated size, a converted game bitmap's BMP size from
// its width and height. A compressed game bitmap is decoded only as far as its 8-byte
// header. A PNG's length depends on how well its pixels compress, so only encoding it
// tells.
struct OutputSize {
    uint64_t bytes = 0;
    bool known = false;        // false only for a game bitmap that becomes a PNG
    bool unconverted = false;  // a game bitmap to be converted that cannot be: extraction
                               // keeps its bytes as they lie, under the entry's own name
};

// Ok, or the reason reading the entry will fail (OutsideArchive, Damaged, ArchiveChanged);
// `size` then holds the length the entry states, so it can still be listed.
Status OutputSizeOf(const ArchiveMapping& a, const EntryJob& job, OutputSize& size);

#endif
