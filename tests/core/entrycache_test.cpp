// SPDX-License-Identifier: GPL-2.0-or-later
// The cache of decoded entries: its bound, its order of eviction, and entries made once.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/entrycache.h"

namespace {

// Each maker fills `out` with `n` bytes whose value is `n` cut to a byte, so Bytes(30) gives
// thirty bytes of 30. When a counter is given, it also counts how often the cache calls it.
EntryCache::Maker Bytes(size_t n, int* calls = nullptr)
{
    return [n, calls](std::vector<unsigned char>& out) {
        if (calls)
            ++*calls;
        out.assign(n, static_cast<unsigned char>(n));
        return Status();
    };
}

// The test expects Find to count as a use. After 1 and 2 hold 80 of 100, adding 3 would make 120,
// so one entry of 40 must go. Because 1 was just found, 2 is the least recent and is the one
// dropped.
TEST(EntryCache, KeepsWithinItsCapacityDroppingTheLeastRecentlyUsed)
{
    EntryCache cache(100);
    EntryCache::Bytes b;
    ASSERT_TRUE(cache.Get(1, Bytes(40), b).Ok());
    ASSERT_TRUE(cache.Get(2, Bytes(40), b).Ok());
    ASSERT_NE(cache.Find(1), nullptr);   // 1 is now the most recent
    ASSERT_TRUE(cache.Get(3, Bytes(40), b).Ok());
    EXPECT_EQ(cache.Find(2), nullptr);
    EXPECT_NE(cache.Find(1), nullptr);
    EXPECT_NE(cache.Find(3), nullptr);
    EXPECT_EQ(cache.Held(), 80u);
    EXPECT_EQ(cache.Count(), 2u);
}

TEST(EntryCache, AnEntryLargerThanTheCapacityIsKeptAlone)
{
    EntryCache cache(100);
    EntryCache::Bytes small, big;
    ASSERT_TRUE(cache.Get(1, Bytes(30), small).Ok());
    int calls = 0;
    // An entry of 500 does not fit in 100, yet it is still kept. It pushes out the entry of 30, so
    // Held passes the capacity with one entry alone.
    ASSERT_TRUE(cache.Get(2, Bytes(500, &calls), big).Ok());
    // The second Get must find the kept entry, which leaves calls at 1.
    ASSERT_TRUE(cache.Get(2, Bytes(500, &calls), big).Ok());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_EQ(cache.Held(), 500u);
    // Bytes handed out stay whole after their entry has gone.
    EXPECT_EQ(cache.Find(1), nullptr);
    EXPECT_EQ(small->size(), 30u);
    EXPECT_EQ((*small)[29], 30);
}

TEST(EntryCache, AForgottenEntryFreesItsRoomAndIsMadeAgainWhenAskedFor)
{
    EntryCache cache(100);
    EntryCache::Bytes first, b;
    int calls = 0;
    ASSERT_TRUE(cache.Get(1, Bytes(40, &calls), first).Ok());
    ASSERT_TRUE(cache.Get(2, Bytes(50), b).Ok());
    cache.Forget(1);
    cache.Forget(7);   // never kept
    EXPECT_EQ(cache.Find(1), nullptr);
    EXPECT_EQ(cache.Held(), 50u);
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_EQ(first->size(), 40u);
    // Its room is free: two more of 25 fit beside 2, and the order of the rest holds.
    ASSERT_TRUE(cache.Get(3, Bytes(25), b).Ok());
    ASSERT_TRUE(cache.Get(4, Bytes(25), b).Ok());
    EXPECT_NE(cache.Find(2), nullptr);
    // After Find(2), the order from least recent is 3, 4, 2. Adding 5 would hold 125, so 3 goes
    // and the cache is back at 100.
    ASSERT_TRUE(cache.Get(5, Bytes(25), b).Ok());
    EXPECT_EQ(cache.Find(3), nullptr);
    EXPECT_NE(cache.Find(2), nullptr);
    // Entry 1 was forgotten, so its maker runs a second time.
    ASSERT_TRUE(cache.Get(1, Bytes(40, &calls), b).Ok());
    EXPECT_EQ(calls, 2);
    EXPECT_LE(cache.Held(), 100u);
}

TEST(EntryCache, FailuresAreHandedOnAndNotKept)
{
    EntryCache cache(100);
    EntryCache::Bytes b;
    int calls = 0;
    // The maker fills `out` even though it fails. The test expects the cache to keep none of those
    // bytes and to run the maker again on the next Get.
    EntryCache::Maker failing = [&](std::vector<unsigned char>& out) {
        ++calls;
        out.assign(10, 0);
        return Status(Code::Damaged, 0, "broken");
    };
    EXPECT_EQ(cache.Get(7, failing, b).Text(), "broken");
    EXPECT_EQ(cache.Get(7, failing, b).code, Code::Damaged);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(cache.Held(), 0u);
}

TEST(EntryCache, ThreadsAskingForOneEntryAtOnceMakeItOnce)
{
    EntryCache cache(1 << 20);
    std::atomic<int> calls{0};
    // The 50 ms wait keeps the first maker busy while the other seven threads ask for key 5. One
    // call in total means they waited for that result instead of making their own.
    EntryCache::Maker slow = [&](std::vector<unsigned char>& out) {
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        out.assign(1000, 9);
        return Status();
    };
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            EntryCache::Bytes b;
            if (cache.Get(5, slow, b).Ok() && b && b->size() == 1000)
                ++good;
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(good.load(), 8);
}

} // namespace
