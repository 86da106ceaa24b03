// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_CODEC_DECODEBUFFER_H
#define VEZ_CODEC_DECODEBUFFER_H

#include <cstddef>

// The one heap block a compressed entry is decoded into. Large blocks come straight from
// the system, aligned for transparent huge pages and advised to use them: for an entry
// of many megabytes the faults and TLB misses of 4 KiB pages can cost more than the
// decoding itself, above all under virtualisation. Null when the memory cannot be had.
unsigned char* AllocateDecodeBuffer(size_t length);
void FreeDecodeBuffer(unsigned char* buffer, size_t length);

// Asks for huge pages for the untouched memory of a large block that someone else
// allocated (a vector's reserved storage), for the same reason. Only a hint.
void AdviseHugePages(void* block, size_t length);

#endif
