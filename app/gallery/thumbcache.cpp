// SPDX-License-Identifier: GPL-2.0-or-later
// The gallery's thumbnails by row, the least recently shown dropped beyond a memory bound.
#include "app/gallery/thumbcache.h"

const wxBitmap* ThumbCache::Find(int index)
{
    auto it = entries.find(index);
    if (it == entries.end())
        return nullptr;
    uses.splice(uses.begin(), uses, it->second.use);
    return &it->second.bitmap;
}

const std::string* ThumbCache::Failure(int index) const
{
    auto it = failures.find(index);
    return it == failures.end() ? nullptr : &it->second;
}

size_t ThumbCache::BytesOf(const wxBitmap& bitmap)
{
    // Four bytes a pixel and the bookkeeping around them.
    return size_t(bitmap.GetWidth()) * size_t(bitmap.GetHeight()) * 4 + 256;
}

void ThumbCache::Put(int index, const wxBitmap& bitmap)
{
    auto it = entries.find(index);
    if (it != entries.end()) {
        bytes -= it->second.bytes;
        uses.erase(it->second.use);
        entries.erase(it);
    }
    Entry e;
    e.bitmap = bitmap;
    e.bytes = BytesOf(bitmap);
    uses.push_front(index);
    e.use = uses.begin();
    bytes += e.bytes;
    entries.emplace(index, std::move(e));
    evict();
}

void ThumbCache::PutFailure(int index, const std::string& reason)
{
    failures[index] = reason;
}

void ThumbCache::evict()
{
    // The thumbnail just added stays even alone over the bound.
    while (bytes > limit && entries.size() > 1) {
        int oldest = uses.back();
        uses.pop_back();
        auto it = entries.find(oldest);
        bytes -= it->second.bytes;
        entries.erase(it);
    }
}

void ThumbCache::Clear()
{
    entries.clear();
    uses.clear();
    failures.clear();
    bytes = 0;
}
