// SPDX-License-Identifier: GPL-2.0-or-later
// zlib entries decode through a strict pass of their own, but every outcome must be zlib's own.
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "codec/inflate.h"
#include "deflate_streams.h"

namespace {

using Bytes = std::vector<unsigned char>;

using handmade::Deflated;

// Runs (distance 1), short periods (distances 2 to 7), repeats further back and noise,
// so that every way of copying a match is used.
Bytes MixedData(size_t n)
{
    Bytes v(n);
    uint32_t x = 7;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        switch (i / 700 % 5) {
        case 0: v[i] = uint8_t(i / 700); break;
        case 1: v[i] = uint8_t("ab"[i % 2] + i / 3500); break;
        case 2: v[i] = uint8_t("xyzuvw7"[i % (2 + i / 700 % 6)]); break;
        case 3: v[i] = uint8_t(i >= 300 && x % 5 ? v[i - 300] : x >> 24); break;
        default: v[i] = uint8_t(x >> 24);
        }
    }
    return v;
}

void ExpectZlibsOutcome(const Bytes& stream, size_t capacity, int* referenceResultOut = nullptr)
{
    Bytes fast(capacity + 1, 0x77), reference(capacity + 1, 0x77);
    uint64_t fastLength = 99, referenceLength = 98;
    int fastResult = InflateZlib(stream.data(), stream.size(), fast.data(), capacity, 0x02, fastLength);
    int referenceResult =
        InflateZlibReference(stream.data(), stream.size(), reference.data(), capacity, 0x02, referenceLength);
    EXPECT_EQ(fastResult, referenceResult);
    EXPECT_EQ(fastLength, referenceLength);
    EXPECT_EQ(fast, reference);
    EXPECT_EQ(fast.back(), 0x77);   // nothing past the buffer
    if (referenceResultOut)
        *referenceResultOut = referenceResult;
}

TEST(InflateZlib, EveryOutcomeIsZlibsOwn)
{
    Bytes data(50000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i % 251 < 120 ? i * 7 : 'a' + i % 13);
    const Bytes good = Deflated(data);
    const Bytes mixed = MixedData(60000);
    auto changed = [&](size_t at, unsigned char x) {
        Bytes v = good;
        v[at] ^= x;
        return v;
    };
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + n); };
    auto padded = [&] {
        Bytes v = good;
        v.insert(v.end(), 100, 0x33);
        return v;
    };
    struct Case {
        const char* what;
        Bytes stream;
        size_t capacity;
    } cases[] = {
        {"whole", good, data.size()},
        {"room to spare", good, data.size() + 10},
        {"too little room", good, data.size() - 10},
        {"no room", good, 0},
        {"cut short", cut(good.size() / 2), data.size()},
        {"check value wrong", changed(good.size() - 1, 0x01), data.size()},
        {"header check wrong", changed(1, 0x01), data.size()},
        {"body wrecked", changed(good.size() / 3, 0x5a), data.size()},
        {"bytes after the stream", padded(), data.size()},
        {"empty input", {}, data.size()},
        {"runs and short periods", Deflated(mixed), mixed.size()},
        {"fixed codes only", Deflated(mixed, 6, Z_FIXED), mixed.size()},
        {"runs only", Deflated(mixed, 6, Z_RLE), mixed.size()},
        {"literals only", Deflated(mixed, 6, Z_HUFFMAN_ONLY), mixed.size()},
        {"stored blocks", Deflated(mixed, 0), mixed.size()},
        {"best compression", Deflated(mixed, 9), mixed.size()},
        {"check value of a shorter output", Deflated(Bytes(mixed.begin(), mixed.end() - 1)), mixed.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectZlibsOutcome(c.stream, c.capacity);
    }
}

// Streams made by hand, each damaged in one way or a near miss that zlib accepts. The
// damaged ones that carry a check value matching what a lenient decoder makes of them
// must still get zlib's verdict.
TEST(InflateZlib, HandMadeStreamsGetZlibsVerdict)
{
    for (const handmade::HandMadeStream& c : handmade::HandMadeStreams()) {
        SCOPED_TRACE(c.what);
        int zlib = -100;
        ExpectZlibsOutcome(c.stream, c.capacity, &zlib);
        EXPECT_EQ(zlib, c.zlib);
    }
}

} // namespace
