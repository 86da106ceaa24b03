// SPDX-License-Identifier: GPL-2.0-or-later
// A few threads working through numbered items, reported in order on the calling thread.
#include "support/orderedpool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// How often a caller waiting for the next item in order asks whether to stop.
const std::chrono::milliseconds kStopPoll(20);

} // namespace

size_t OrderedPool::Run(size_t count)
{
    if (threads <= 1 || count <= 1) {
        size_t item = 0;
        for (; item < count && !(stop && stop()); ++item) {
            prepare(item);
            if (started)
                started(item);
            work(item);
            report(item);
        }
        return item;
    }
    if (window < threads)
        window = threads;

    std::mutex mutex;
    std::condition_variable handedOut, finishedOne;
    std::deque<size_t> queue;
    std::vector<char> finished(window, 0);
    std::vector<char> begun(window, 0);
    bool closing = false;

    auto worker = [&] {
        for (;;) {
            size_t item;
            {
                std::unique_lock<std::mutex> lock(mutex);
                handedOut.wait(lock, [&] { return closing || !queue.empty(); });
                if (queue.empty())
                    return;
                item = queue.front();
                queue.pop_front();
                begun[item % window] = 1;
            }
            if (started)
                finishedOne.notify_one();
            work(item);
            {
                std::lock_guard<std::mutex> lock(mutex);
                finished[item % window] = 1;
            }
            finishedOne.notify_one();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i)
        pool.emplace_back(worker);

    size_t handed = 0, reported = 0, announced = 0;
    size_t held = count;   // the item that must be reported before any later one is handed out
    bool stopping = false;
    while (reported < handed || (!stopping && handed < count)) {
        if (!stopping && stop && stop()) {
            stopping = true;
            // Items still queued were never started: they are dropped, and since the
            // queue runs in order, what was started is exactly the items before them.
            std::lock_guard<std::mutex> lock(mutex);
            handed -= queue.size();
            queue.clear();
            announced = std::min(announced, handed);
        }
        while (!stopping && handed < count && handed - reported < window && (held == count || reported > held)) {
            prepare(handed);
            if (holds && holds(handed))
                held = handed;
            {
                std::lock_guard<std::mutex> lock(mutex);
                queue.push_back(handed);
            }
            handedOut.notify_one();
            ++handed;
        }
        // Everything begun or finished in order is told at once; only when nothing is,
        // the caller waits, and never long, so that a request to stop is seen in time.
        bool progressed = false;
        for (;;) {
            bool begins = false, finishes = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                begins = announced < handed && begun[announced % window];
                finishes = !begins && reported < announced && finished[reported % window];
                if (begins && !started)
                    begun[announced % window] = 0;
                if (finishes)
                    finished[reported % window] = 0;
            }
            if (begins) {
                if (started) {
                    started(announced);
                    std::lock_guard<std::mutex> lock(mutex);
                    begun[announced % window] = 0;
                }
                ++announced;
            } else if (finishes) {
                report(reported);
                ++reported;
            } else {
                break;
            }
            progressed = true;
        }
        if (!progressed && reported < handed) {
            std::unique_lock<std::mutex> lock(mutex);
            finishedOne.wait_for(lock, kStopPoll, [&] {
                return finished[reported % window] != 0 || (announced < handed && begun[announced % window] != 0);
            });
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    handedOut.notify_all();
    for (std::thread& t : pool)
        t.join();
    return reported;
}
