// SPDX-License-Identifier: GPL-2.0-or-later
// Heap blocks that compressed entries are decoded into, advised to use huge pages.
#include "codec/decodebuffer.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace {

const size_t kHugePage = size_t(2) << 20;
// Below this a block is an ordinary allocation: huge pages would not pay for themselves.
const size_t kLargeBlock = size_t(4) << 20;

size_t roundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

} // namespace

unsigned char* AllocateDecodeBuffer(size_t length)
{
    if (length < kLargeBlock)
        return static_cast<unsigned char*>(std::malloc(length > 0 ? length : 1));
    const size_t size = roundUp(length, kHugePage);
    if (size < length || size + kHugePage < size)
        return nullptr;
    // Map one huge page more than needed and trim both ends, so the block starts on a
    // huge-page boundary.
    void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    uintptr_t aligned = roundUp(start, kHugePage);
    if (aligned > start)
        munmap(raw, aligned - start);
    size_t tail = start + size + kHugePage - (aligned + size);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<unsigned char*>(aligned);
}

void FreeDecodeBuffer(unsigned char* buffer, size_t length)
{
    if (!buffer)
        return;
    if (length < kLargeBlock)
        std::free(buffer);
    else
        munmap(buffer, roundUp(length, kHugePage));
}

void AdviseHugePages(void* block, size_t length)
{
#ifdef MADV_HUGEPAGE
    if (!block || length < kLargeBlock)
        return;
    uintptr_t start = roundUp(reinterpret_cast<uintptr_t>(block), kHugePage);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + length) / kHugePage * kHugePage;
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)length;
#endif
}
