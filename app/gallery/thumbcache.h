// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_GALLERY_THUMBCACHE_H
#define VEZ_APP_GALLERY_THUMBCACHE_H

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

#include <wx/bitmap.h>

// At most this much memory of thumbnails is kept.
const size_t kThumbCacheBytes = 64u << 20;

// The thumbnails made so far, by table row, within a bound on their memory: the least
// recently shown go first. The reasons of the rows that have none are kept apart; they
// are short and few.
class ThumbCache {
public:
    explicit ThumbCache(size_t limitBytes = kThumbCacheBytes) : limit(limitBytes) {}

    // The thumbnail of a row, marking it as just shown; null when there is none.
    const wxBitmap* Find(int index);
    // Whether a row has its thumbnail, and the thumbnail, leaving the order of use alone.
    bool Has(int index) const { return entries.count(index) != 0; }
    const wxBitmap* Peek(int index) const
    {
        auto it = entries.find(index);
        return it == entries.end() ? nullptr : &it->second.bitmap;
    }
    // The reason a row has no thumbnail; null when it has not failed.
    const std::string* Failure(int index) const;
    void Put(int index, const wxBitmap& bitmap);
    void PutFailure(int index, const std::string& reason);
    void Clear();

    size_t Bytes() const { return bytes; }
    size_t Count() const { return entries.size(); }
    size_t Limit() const { return limit; }
    // The memory a thumbnail is counted for: its pixels as the display holds them.
    static size_t BytesOf(const wxBitmap& bitmap);

private:
    struct Entry {
        wxBitmap bitmap;
        size_t bytes = 0;
        std::list<int>::iterator use;
    };
    void evict();

    size_t limit;
    size_t bytes = 0;
    std::unordered_map<int, Entry> entries;
    std::list<int> uses;  // most recently shown first
    std::unordered_map<int, std::string> failures;
};

#endif
