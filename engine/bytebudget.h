// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ENGINE_BYTEBUDGET_H
#define VEZ_ENGINE_BYTEBUDGET_H

#include <condition_variable>
#include <cstdint>
#include <mutex>

// A cap on the bytes that threads hold at once (decoded entries waiting to be written).
// A request larger than the whole cap is still granted once nothing else is held, so a
// single large entry slows a run down instead of stopping it.
class ByteBudget {
public:
    explicit ByteBudget(uint64_t cap) : cap_(cap) {}

    void Acquire(uint64_t bytes)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        freed_.wait(lock, [&] { return held_ == 0 || held_ + bytes <= cap_; });
        held_ += bytes;
    }
    void Release(uint64_t bytes)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ -= bytes;
        }
        freed_.notify_all();
    }
    uint64_t Held()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    const uint64_t cap_;
    uint64_t held_ = 0;
};

#endif
