// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_TESTS_CORE_DEFLATE_STREAMS_H
#define VEZ_TESTS_CORE_DEFLATE_STREAMS_H

// zlib streams made by hand, bit by bit, for the inflate tests and the decoder fuzzer's
// seeds: each damaged in one way, or a near miss that zlib accepts. The damaged ones
// carry a check value matching what a lenient decoder makes of them, so only a decoder
// that refuses exactly what zlib refuses gives zlib's verdict.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

namespace handmade {

using Bytes = std::vector<unsigned char>;

// `data` as zlib's own deflate writes it at this level and strategy.
inline Bytes Deflated(const Bytes& data, int level = 6, int strategy = Z_DEFAULT_STRATEGY)
{
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, 15, 8, strategy);
    Bytes out(deflateBound(&s, uLong(data.size())));
    s.next_in = const_cast<unsigned char*>(data.data());
    s.avail_in = uInt(data.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Writes deflate data bit by bit, least significant bit first as the format packs them;
// Huffman codewords go most significant bit first.
class BitWriter {
public:
    void Bits(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            Bit((value >> i) & 1);
    }
    void Codeword(uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            Bit((code >> i) & 1);
    }
    void Align()
    {
        while (used_ != 0)
            Bit(0);
    }
    // The zlib stream around the data, with the check value of `output`.
    Bytes Zlib(const Bytes& output, unsigned char cmf = 0x78, unsigned char flg = 0x01)
    {
        Align();
        Bytes z(2 + bytes_.size());
        z[0] = cmf;
        z[1] = flg;
        std::copy(bytes_.begin(), bytes_.end(), z.begin() + 2);
        uLong a = adler32(1, output.data(), uInt(output.size()));
        for (int shift = 24; shift >= 0; shift -= 8)
            z.push_back(uint8_t(a >> shift));
        return z;
    }

    void FixedSymbol(int s)
    {
        if (s < 144)
            Codeword(0x30 + s, 8);
        else if (s < 256)
            Codeword(0x190 + s - 144, 9);
        else if (s < 280)
            Codeword(s - 256, 7);
        else
            Codeword(0xC0 + s - 280, 8);
    }
    void FixedDistance(int s) { Codeword(s, 5); }

    void StoredBlock(bool last, const std::string& text, uint16_t check = 0)
    {
        Bits(last, 1);
        Bits(0, 2);
        Align();
        Bits(uint32_t(text.size()), 16);
        Bits(check ? check : uint16_t(~text.size()), 16);
        for (char ch : text)
            Bits(uint8_t(ch), 8);
    }

private:
    void Bit(uint32_t b)
    {
        current_ |= b << used_;
        if (++used_ == 8) {
            bytes_.push_back(uint8_t(current_));
            current_ = 0;
            used_ = 0;
        }
    }
    Bytes bytes_;
    uint32_t current_ = 0;
    int used_ = 0;
};

// The canonical codewords of a set of code lengths.
inline std::vector<uint32_t> Codewords(const std::vector<int>& lengths)
{
    int count[16] = {};
    for (int l : lengths)
        ++count[l];
    count[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int len = 1; len < 16; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s])
            codes[s] = next[lengths[s]]++;
    return codes;
}

// A dynamic block's header. The code lengths go out as the given code length symbols
// (with their extra bits), or each as itself; the code length code is a complete one
// over the symbols used.
struct DynamicBlock {
    std::vector<int> litlen;
    std::vector<int> distance;
    std::vector<std::pair<int, int>> lengthSymbols;

    std::vector<uint32_t> litlenCodes() const { return Codewords(litlen); }

    void WriteHeader(BitWriter& w, bool last) const
    {
        static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        std::vector<std::pair<int, int>> symbols = lengthSymbols;
        if (symbols.empty()) {
            for (int l : litlen)
                symbols.push_back({l, 0});
            for (int l : distance)
                symbols.push_back({l, 0});
        }
        std::vector<int> used;
        for (const auto& s : symbols)
            if (std::find(used.begin(), used.end(), s.first) == used.end())
                used.push_back(s.first);
        if (used.size() == 1)
            used.push_back(used[0] == 0 ? 1 : 0);
        std::sort(used.begin(), used.end());
        std::vector<int> pre(19, 0);
        for (size_t i = 0; i < used.size(); ++i)   // 1, 2, ..., n-1, n-1 bits: complete
            pre[used[i]] = int(std::min(i + 1, used.size() - 1));
        const std::vector<uint32_t> preCodes = Codewords(pre);
        w.Bits(last, 1);
        w.Bits(2, 2);
        w.Bits(uint32_t(litlen.size() - 257), 5);
        w.Bits(uint32_t(distance.size() - 1), 5);
        w.Bits(19 - 4, 4);
        for (int i = 0; i < 19; ++i)
            w.Bits(pre[order[i]], 3);
        for (const auto& s : symbols) {
            w.Codeword(preCodes[s.first], pre[s.first]);
            if (s.first == 16)
                w.Bits(s.second, 2);
            else if (s.first == 17)
                w.Bits(s.second, 3);
            else if (s.first == 18)
                w.Bits(s.second, 7);
        }
    }
};

// 'a' (1 bit), end of block and length 3 (2 bits each), in `litlenCount` code lengths;
// distances 1 and 2 (1 bit each) where there are two or more distance code lengths.
inline DynamicBlock SmallCodes(int litlenCount, int distanceCount)
{
    DynamicBlock b;
    b.litlen.assign(litlenCount, 0);
    b.distance.assign(distanceCount, 0);
    b.litlen['a'] = 1;
    b.litlen[256] = 2;
    b.litlen[257] = 2;
    b.distance[0] = 1;
    if (distanceCount > 1)
        b.distance[1] = 1;
    return b;
}

// "aaaa": 'a', then 3 bytes from 1 back, in one dynamic block; the distance codeword
// is written as `distanceBit`.
inline Bytes FourAs(const DynamicBlock& b, int distanceBit = 0)
{
    BitWriter w;
    b.WriteHeader(w, true);
    const std::vector<uint32_t> codes = b.litlenCodes();
    w.Codeword(codes['a'], 1);
    w.Codeword(codes[257], 2);
    w.Bits(distanceBit, 1);
    w.Codeword(codes[256], 2);
    return w.Zlib(Bytes(4, 'a'));
}

// The code lengths of SmallCodes(286, 30) sent with run-length symbols; the last run of
// zeros covers `lastRun` lengths where 28 remain.
inline std::vector<std::pair<int, int>> LengthsWithRuns(int lastRun)
{
    const DynamicBlock b = SmallCodes(286, 30);
    std::vector<std::pair<int, int>> symbols;
    for (int i = 0; i < 258; ++i)
        symbols.push_back({b.litlen[i], 0});
    symbols.push_back({18, 28 - 11});   // litlen 258-285
    symbols.push_back({1, 0});          // distances 1 and 2
    symbols.push_back({1, 0});
    symbols.push_back({18, lastRun - 11});
    return symbols;
}

// One fixed block: 'a', a match given as a litlen symbol with extra bits and a distance
// symbol with extra bits, then end of block. `before` matches of 258 from 1 back come
// first, to give the distance room.
inline Bytes FixedMatch(int litlen, int lengthExtra, int lengthExtraBits, int distance, int distanceExtraBits,
                 int before, size_t outputLength)
{
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(1, 2);
    w.FixedSymbol('a');
    for (int i = 0; i < before; ++i) {
        w.FixedSymbol(285);
        w.FixedDistance(0);
    }
    w.FixedSymbol(litlen);
    w.Bits(lengthExtra, lengthExtraBits);
    w.FixedDistance(distance);
    w.Bits(0, distanceExtraBits);
    w.FixedSymbol(256);
    return w.Zlib(Bytes(outputLength, 'a'));
}

struct HandMadeStream {
    const char* what;
    Bytes stream;
    size_t capacity;   // the output room to decode it into
    int zlib;          // uncompress's result, to show the stream is made as meant
};

inline std::vector<HandMadeStream> HandMadeStreams()
{
    std::vector<HandMadeStream> cases = {
        // Fixed codes: litlen 286 and 287 and distances 30 and 31 exist only there.
        {"fixed: litlen symbol 286", FixedMatch(286, 0, 0, 0, 0, 0, 259), 259, Z_DATA_ERROR},
        {"fixed: litlen symbol 287", FixedMatch(287, 0, 0, 0, 0, 0, 259), 259, Z_DATA_ERROR},
        {"fixed: distance symbol 30", FixedMatch(257, 0, 0, 30, 13, 155, 39994), 39994, Z_DATA_ERROR},
        {"fixed: distance symbol 31", FixedMatch(257, 0, 0, 31, 13, 155, 39994), 39994, Z_DATA_ERROR},
        {"fixed: distance symbol 29, 24577 back", FixedMatch(257, 0, 0, 29, 13, 155, 39994), 39994, Z_OK},
        {"fixed: length 258 from symbol 284", FixedMatch(284, 31, 5, 0, 0, 0, 259), 259, Z_OK},
        {"fixed: length 258 from symbol 285", FixedMatch(285, 0, 0, 0, 0, 0, 259), 259, Z_OK},
        {"fixed: distance before the start", FixedMatch(257, 0, 0, 1, 0, 0, 4), 4, Z_DATA_ERROR},
        // Dynamic headers.
        {"dynamic: 286 litlen and 30 distance lengths", FourAs(SmallCodes(286, 30)), 4, Z_OK},
        {"dynamic: 287 litlen lengths", FourAs(SmallCodes(287, 2)), 4, Z_DATA_ERROR},
        {"dynamic: 288 litlen lengths", FourAs(SmallCodes(288, 2)), 4, Z_DATA_ERROR},
        {"dynamic: 31 distance lengths", FourAs(SmallCodes(286, 31)), 4, Z_DATA_ERROR},
        {"dynamic: 32 distance lengths", FourAs(SmallCodes(286, 32)), 4, Z_DATA_ERROR},
        {"dynamic: last run ends on the last length",
         FourAs([] {
             DynamicBlock b = SmallCodes(286, 30);
             b.lengthSymbols = LengthsWithRuns(28);
             return b;
         }()),
         4, Z_OK},
        {"dynamic: last run goes past the last length",
         FourAs([] {
             DynamicBlock b = SmallCodes(286, 30);
             b.lengthSymbols = LengthsWithRuns(138);
             return b;
         }()),
         4, Z_DATA_ERROR},
        {"dynamic: repeat of the previous length first",
         FourAs([] {
             DynamicBlock b = SmallCodes(286, 30);
             b.lengthSymbols = LengthsWithRuns(28);
             b.lengthSymbols.erase(b.lengthSymbols.begin(), b.lengthSymbols.begin() + 3);
             b.lengthSymbols.insert(b.lengthSymbols.begin(), {16, 0});
             return b;
         }()),
         4, Z_DATA_ERROR},
        // Codes with one symbol or none: zlib reads only codeword 0 of a one-symbol code.
        {"dynamic: one distance, codeword 0", FourAs(SmallCodes(258, 1)), 4, Z_OK},
        {"dynamic: one distance, codeword 1", FourAs(SmallCodes(258, 1), 1), 4, Z_DATA_ERROR},
        {"dynamic: no distance code, match used",
         FourAs([] {
             DynamicBlock b = SmallCodes(258, 1);
             b.distance[0] = 0;
             return b;
         }()),
         4, Z_DATA_ERROR},
        // Codes zlib refuses outright.
        {"dynamic: incomplete litlen code",
         FourAs([] {
             DynamicBlock b = SmallCodes(258, 2);
             b.litlen['a'] = 2;
             return b;
         }()),
         4, Z_DATA_ERROR},
        {"dynamic: oversubscribed litlen code",
         FourAs([] {
             DynamicBlock b = SmallCodes(258, 2);
             b.litlen['b'] = 2;
             return b;
         }()),
         4, Z_DATA_ERROR},
        {"dynamic: no end of block code",
         FourAs([] {
             DynamicBlock b = SmallCodes(258, 2);
             b.litlen[256] = 0;
             b.litlen[257] = 1;
             return b;
         }()),
         4, Z_DATA_ERROR},
    };
    // "abc" stored, then a dynamic block whose litlen code is end of block alone.
    for (int bit : {0, 1}) {
        DynamicBlock b;
        b.litlen.assign(257, 0);
        b.litlen[256] = 1;
        b.distance.assign(1, 0);
        BitWriter w;
        w.StoredBlock(false, "abc");
        b.WriteHeader(w, true);
        w.Bits(bit, 1);
        cases.push_back({bit ? "dynamic: end of block alone, codeword 1" : "dynamic: end of block alone, codeword 0",
                         w.Zlib({'a', 'b', 'c'}), 3, bit ? Z_DATA_ERROR : Z_OK});
    }
    {
        BitWriter w;
        w.StoredBlock(true, "abc", 0x1234);
        cases.push_back({"stored: lengths disagree", w.Zlib({'a', 'b', 'c'}), 3, Z_DATA_ERROR});
    }
    {
        BitWriter w;
        w.StoredBlock(false, "abc");
        w.StoredBlock(true, "");
        Bytes stream = w.Zlib({'a', 'b', 'c'});
        cases.push_back({"stored: two blocks", stream, 3, Z_OK});
        cases.push_back({"header: preset dictionary", BitWriter().Zlib({}, 0x78, 0x20), 0, Z_DATA_ERROR});
        Bytes wide = stream;
        wide[0] = 0x88;   // a 64 KiB window
        wide[1] = 0x1C;
        cases.push_back({"header: window too large", wide, 3, Z_DATA_ERROR});
    }
    {
        BitWriter w;
        w.Bits(1, 1);
        w.Bits(3, 2);
        cases.push_back({"block type 3", w.Zlib({}), 0, Z_DATA_ERROR});
    }
    return cases;
}

} // namespace handmade

#endif
