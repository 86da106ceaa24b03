// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ENGINE_ENTRYCACHE_H
#define VEZ_ENGINE_ENTRYCACHE_H

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/status.h"

// Decoded entries kept for readers that take them in small pieces, so that each is
// decoded once: at most `capacity` bytes, the least recently used entry first out. An
// entry larger than the whole capacity is still kept, alone, since otherwise every piece
// of it would be decoded again. Safe to use from many threads; an entry asked for by
// several threads at once is made once and handed to all of them.
class EntryCache {
public:
    using Bytes = std::shared_ptr<const std::vector<unsigned char>>;
    using Maker = std::function<Status(std::vector<unsigned char>&)>;

    explicit EntryCache(uint64_t capacity) : capacity(capacity) {}
    EntryCache(const EntryCache&) = delete;
    EntryCache& operator=(const EntryCache&) = delete;

    // The bytes of `key`, from the cache or made by `make` and kept. A failure is handed
    // to every thread that waited for it and nothing is kept, so the next request tries
    // again. The bytes stay valid for as long as `out` holds them, evicted or not.
    Status Get(uint64_t key, const Maker& make, Bytes& out);
    // The bytes of `key` when they are kept; null otherwise. Counts as a use.
    Bytes Find(uint64_t key);
    // Lets `key` go before its turn, when whoever asked for it will not ask again. Bytes
    // handed out stay valid.
    void Forget(uint64_t key);

    uint64_t Held() const;
    size_t Count() const;

private:
    struct Pending;
    struct Slot {
        Bytes bytes;
        std::list<uint64_t>::iterator use;
    };
    void keep(uint64_t key, const Bytes& bytes);

    const uint64_t capacity;
    mutable std::mutex mutex;
    std::unordered_map<uint64_t, Slot> slots;
    std::list<uint64_t> uses;   // most recent first
    uint64_t held = 0;
    std::unordered_map<uint64_t, std::shared_ptr<Pending>> pending;
};

#endif
