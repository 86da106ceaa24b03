// SPDX-License-Identifier: GPL-2.0-or-later
// The gallery's worker threads: the wanted rows decoded most wanted first, results queued for the window.
#include "app/gallery/thumbloader.h"

#include <utility>

// A thread count of zero is raised to one, so wanted rows always have a worker to decode them.
// Each worker runs work() until the destructor stops it.
ThumbLoader::ThumbLoader(unsigned threads, Decode d, Notify n) : decode(std::move(d)), notify(std::move(n))
{
    if (threads == 0)
        threads = 1;
    for (unsigned i = 0; i < threads; ++i)
        workers.emplace_back([this] { work(); });
}

ThumbLoader::~ThumbLoader()
{
    {
        // Setting stopping and clearing the queue under the lock lets a waiting worker see both. A
        // worker that is mid-decode drops its result at the stopping check, and join waits for it
        // to finish.
        std::lock_guard<std::mutex> g(lock);
        stopping = true;
        queue.clear();
    }
    wake.notify_all();
    for (std::thread& t : workers)
        t.join();
}

void ThumbLoader::Want(const std::vector<int>& indices, int size)
{
    {
        std::lock_guard<std::mutex> g(lock);
        // The new list replaces the old one. Rows being decoded or waiting to be taken are
        // skipped, and every queued row takes this call's size.
        queue.clear();
        for (int index : indices)
            if (!running.count(index) && !doneRows.count(index))
                queue.push_back(index);
        queueSize = size;
    }
    wake.notify_all();
}

std::vector<ThumbResult> ThumbLoader::Take(size_t most)
{
    std::lock_guard<std::mutex> g(lock);
    std::vector<ThumbResult> out;
    // Take(2) with five results moves the oldest two out and leaves three. When there are `most`
    // or fewer, the swap empties done.
    if (done.size() <= most) {
        out.swap(done);
    } else {
        out.assign(std::make_move_iterator(done.begin()), std::make_move_iterator(done.begin() + long(most)));
        done.erase(done.begin(), done.begin() + long(most));
    }
    // A taken row leaves doneRows, so a later Want may ask for it again.
    for (const ThumbResult& r : out)
        doneRows.erase(r.index);
    return out;
}

bool ThumbLoader::Pending(int index) const
{
    std::lock_guard<std::mutex> g(lock);
    if (running.count(index) || doneRows.count(index))
        return true;
    for (int i : queue)
        if (i == index)
            return true;
    return false;
}

void ThumbLoader::Forget(bool wait)
{
    std::unique_lock<std::mutex> g(lock);
    // Raising the generation makes every running decode stale: its worker compares this against
    // the value it saved before decoding and discards the result.
    ++generation;
    queue.clear();
    done.clear();
    doneRows.clear();
    if (wait)
        idle.wait(g, [this] { return running.empty(); });
}

void ThumbLoader::work()
{
    std::unique_lock<std::mutex> g(lock);
    for (;;) {
        wake.wait(g, [this] { return stopping || !queue.empty(); });
        if (stopping)
            return;
        // The row, the size and the generation are copied under the lock, because Want and Forget
        // may change them while the decode runs unlocked.
        int index = queue.front();
        queue.pop_front();
        int size = queueSize;
        uint64_t started = generation;
        running.insert(index);
        g.unlock();

        ThumbResult result;
        result.index = index;
        result.size = size;
        result.ok = decode(index, size, result.image, result.reason);

        g.lock();
        running.erase(index);
        bool wakeWindow = false;
        if (generation == started && !stopping) {
            // The window is woken only when done was empty. If results were already waiting, it
            // has been woken once and will take them all.
            wakeWindow = done.empty();
            doneRows.insert(index);
            done.push_back(std::move(result));
        }
        // Forget(true) waits on this, whether or not the result was kept.
        if (running.empty())
            idle.notify_all();
        if (wakeWindow) {
            // Outside the lock: the wake-up may take the results at once.
            g.unlock();
            notify();
            g.lock();
        }
    }
}
