// zlib entries decode through libdeflate, but every outcome must be zlib's own.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "codec/inflate.h"

namespace {

std::vector<unsigned char> Deflated(const std::vector<unsigned char>& data)
{
    uLongf len = compressBound(uLong(data.size()));
    std::vector<unsigned char> out(len);
    compress2(out.data(), &len, data.data(), uLong(data.size()), 6);
    out.resize(len);
    return out;
}

TEST(InflateZlib, EveryOutcomeIsZlibsOwn)
{
    std::vector<unsigned char> data(50000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i % 251 < 120 ? i * 7 : 'a' + i % 13);
    const std::vector<unsigned char> good = Deflated(data);
    auto changed = [&](size_t at, unsigned char x) {
        std::vector<unsigned char> v = good;
        v[at] ^= x;
        return v;
    };
    auto cut = [&](size_t n) { return std::vector<unsigned char>(good.begin(), good.begin() + n); };
    auto padded = [&] {
        std::vector<unsigned char> v = good;
        v.insert(v.end(), 100, 0x33);
        return v;
    };
    struct Case {
        const char* what;
        std::vector<unsigned char> stream;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> fast(c.capacity + 1, 0x77), reference(c.capacity + 1, 0x77);
        uint64_t fastLength = 99, referenceLength = 98;
        int fastResult = InflateZlib(c.stream.data(), c.stream.size(), fast.data(), c.capacity, 0x02, fastLength);
        int referenceResult =
            InflateZlibReference(c.stream.data(), c.stream.size(), reference.data(), c.capacity, 0x02, referenceLength);
        EXPECT_EQ(fastResult, referenceResult);
        EXPECT_EQ(fastLength, referenceLength);
        EXPECT_EQ(fast, reference);
        EXPECT_EQ(fast.back(), 0x77);   // nothing past the buffer
    }
}

} // namespace
