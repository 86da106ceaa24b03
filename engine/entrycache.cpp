// SPDX-License-Identifier: GPL-2.0-or-later
// A byte-bounded cache of decoded entries, least recently used first out.
#include "engine/entrycache.h"

#include <cerrno>
#include <condition_variable>
#include <new>

// Keeps each decoded entry in a map from key to its bytes and its place in a most-recent-first use
// list, all under one mutex, with held counting the bytes kept. Get hands out kept bytes, waits on
// a Pending record while another thread makes the same key, or makes the entry itself outside the
// lock and stores it through keep, which evicts from the list's tail. The maker and its waiters
// share a Pending record, which is finished, filled and signalled under the mutex.
struct EntryCache::Pending {
    std::condition_variable done;
    bool finished = false;
    Status status;
    Bytes bytes;
};

EntryCache::Bytes EntryCache::Find(uint64_t key)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = slots.find(key);
    if (it == slots.end())
        return nullptr;
    // Splicing the node to the front marks it most recently used and leaves the iterator stored in
    // the slot valid.
    uses.splice(uses.begin(), uses, it->second.use);
    return it->second.bytes;
}

void EntryCache::Forget(uint64_t key)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = slots.find(key);
    if (it == slots.end())
        return;
    held -= it->second.bytes->size();
    uses.erase(it->second.use);
    slots.erase(it);
}

// The caller holds the mutex. With capacity 100, held 70 from an oldest 40-byte entry and a
// 30-byte one, a 50-byte entry evicts only the 40. When the list empties first, an oversized entry
// is kept alone.
void EntryCache::keep(uint64_t key, const Bytes& bytes)
{
    const uint64_t size = bytes->size();
    while (!uses.empty() && held + size > capacity) {
        auto victim = slots.find(uses.back());
        held -= victim->second.bytes->size();
        slots.erase(victim);
        uses.pop_back();
    }
    uses.push_front(key);
    slots[key] = Slot{bytes, uses.begin()};
    held += size;
}

Status EntryCache::Get(uint64_t key, const Maker& make, Bytes& out)
{
    std::shared_ptr<Pending> job;
    {
        std::unique_lock<std::mutex> lock(mutex);
        auto it = slots.find(key);
        if (it != slots.end()) {
            uses.splice(uses.begin(), uses, it->second.use);
            out = it->second.bytes;
            return Status();
        }
        auto waiting = pending.find(key);
        if (waiting != pending.end()) {
            std::shared_ptr<Pending> other = waiting->second;
            // The copied shared_ptr keeps the record alive after the maker erases it from pending.
            other->done.wait(lock, [&] { return other->finished; });
            out = other->bytes;
            return other->status;
        }
        job = std::make_shared<Pending>();
        pending[key] = job;
    }

    // Made without the lock, so that other entries are served meanwhile.
    auto made = std::make_shared<std::vector<unsigned char>>();
    Status status;
    try {
        status = make(*made);
    } catch (const std::bad_alloc&) {
        // Waiters must hear of it, or they would wait for good.
        status = Status(Code::Damaged, ENOMEM, "no memory for the decoded entry");
        // On failure job->bytes stays null, so the maker and every waiter get null bytes.
        made->clear();
    }

    std::lock_guard<std::mutex> lock(mutex);
    // Once erased, a Get that comes after a failure makes the entry again instead of finding this
    // finished record.
    pending.erase(key);
    job->finished = true;
    job->status = status;
    if (status.Ok()) {
        job->bytes = made;
        keep(key, job->bytes);
    }
    job->done.notify_all();
    out = job->bytes;
    return status;
}

uint64_t EntryCache::Held() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return held;
}

size_t EntryCache::Count() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return slots.size();
}
