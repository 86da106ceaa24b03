// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_SUPPORT_ORDEREDPOOL_H
#define VEZ_SUPPORT_ORDEREDPOOL_H

#include <cstddef>
#include <functional>

// Runs items 0 .. count-1 on a few threads and reports them in order on the calling
// thread. At most `window` items are between being prepared and being reported, so a
// caller keeps per-item state in `window` slots (item % window).
//   prepare(item): on the calling thread, before the item is handed out;
//   started(item): on the calling thread, in item order, once the item's work has begun
//                  on its thread (just before it when `threads` is 1); always before
//                  its report (optional);
//   work(item):    on a pool thread (on the calling thread when `threads` is 1);
//   report(item):  on the calling thread, in item order;
//   holds(item):   asked on the calling thread after prepare; true hands out no later
//                  item until this one is reported (optional);
//   stop():        polled on the calling thread; once true no item is handed out any
//                  more, and the items already being worked on are finished and reported.
// Returns the number of items reported.
struct OrderedPool {
    unsigned threads = 1;
    size_t window = 1;
    std::function<void(size_t)> prepare;
    std::function<void(size_t)> started;
    std::function<void(size_t)> work;
    std::function<void(size_t)> report;
    std::function<bool(size_t)> holds;
    std::function<bool()> stop;

    size_t Run(size_t count);
};

#endif
