// SPDX-License-Identifier: GPL-2.0-or-later
// zlib streams decoded in one strict pass where zlib's uncompress would decode them alike, by zlib otherwise.
#include "codec/inflate.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

namespace {

// The strict pass decodes only streams that zlib decodes whole, and refuses everything
// else: whatever zlib refuses (bad header, block type 3, stored lengths that disagree,
// more than 286 litlen or 30 distance code lengths, a code length repeat that runs past
// the last length, litlen symbols 286 and 287, distance symbols 30 and 31, distances
// before the start, a wrong check value) and also any incomplete code, whose unused
// codewords zlib and other decoders read differently. A refused stream goes to zlib,
// which gives its own result, salvage and all; refusing more than zlib costs only time.
// libdeflate's decoder accepts several of these and reports the damaged data intact, so
// only its Adler-32, the fastest at hand, is used here.

// Reads a deflate stream least significant bit first. Refill() leaves at least 56 bits
// in the buffer; past the end of the input they are zeros, and a stream whose decoding
// consumes any of them is refused.
class BitReader {
public:
    BitReader(const unsigned char* begin, const unsigned char* end) : next_(begin), end_(end) {}

    bool Refill()
    {
        if (end_ - next_ >= 8) {
            uint64_t word;
            std::memcpy(&word, next_, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            word = __builtin_bswap64(word);
#endif
            // Bits above count_ are the input's own bits or zeros, so loading them again
            // leaves them as they are.
            buffer_ |= word << count_;
            next_ += (63 - count_) >> 3;
            count_ |= 56;
            return true;
        }
        return RefillSlowly();
    }

    uint64_t Peek() const { return buffer_; }
    void Drop(unsigned n)
    {
        buffer_ >>= n;
        count_ -= n;
    }
    unsigned Take(unsigned n)
    {
        unsigned v = unsigned(buffer_ & ((uint64_t(1) << n) - 1));
        Drop(n);
        return v;
    }

    // Whether every bit consumed so far was in the input.
    bool WithinInput() const { return padding_ * 8 <= count_; }

    // Leaves the bits up to the next byte boundary and returns the input from there on,
    // emptying the buffer; null when the bits consumed ran past the input.
    const unsigned char* AlignAndRelease()
    {
        Drop(count_ & 7);
        if (!WithinInput())
            return nullptr;
        const unsigned char* at = next_ - (count_ / 8 - padding_);
        buffer_ = 0;
        count_ = 0;
        padding_ = 0;
        next_ = at;
        return at;
    }

    // Goes on reading at `at`, after bytes taken straight from the input.
    void Resume(const unsigned char* at) { next_ = at; }

    const unsigned char* End() const { return end_; }

private:
    bool RefillSlowly()
    {
        while (count_ <= 56) {
            if (next_ < end_) {
                buffer_ |= uint64_t(*next_++) << count_;
            } else {
                if (!WithinInput())
                    return false;
                ++padding_;
            }
            count_ += 8;
        }
        return true;
    }

    const unsigned char* next_;
    const unsigned char* end_;
    uint64_t buffer_ = 0;
    unsigned count_ = 0;     // valid bits in buffer_
    unsigned padding_ = 0;   // zero bytes added past the end of the input
};

// A decode table entry.
//   bits 0-5   the bits the symbol takes, codeword and extra bits together
//   bit 6      a length or a distance: bits 8-11 hold the codeword's length and bits
//              16-31 the base value its extra bits are added to
//   bit 7      special: bits 8-9 say which kind (only then; otherwise they belong to
//              the fields above or below)
//   bits 8-15  a literal's byte
const uint32_t kDropMask = 63;
const uint32_t kLength = 1u << 6;
const uint32_t kSpecial = 1u << 7;
const uint32_t kKindMask = 3u << 8;
const uint32_t kEndOfBlock = 1u << 8;
const uint32_t kLongCode = 2u << 8;   // longer than the table: decoded bit by bit
const uint32_t kRefused = 3u << 8;    // a symbol zlib refuses

// Table bits, chosen so that two literals and a length with its distance, all found in
// the tables, take at most 2 x 10 + (10 + 5) + (8 + 13) = 56 bits: one refill.
const unsigned kLitBits = 10;
const unsigned kDistBits = 8;
const unsigned kMaxCodeLength = 15;

const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const unsigned char kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const unsigned char kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                          6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// What a symbol is, without its codeword.
uint32_t LitlenKind(unsigned symbol)
{
    if (symbol < 256)
        return symbol << 8;
    if (symbol == 256)
        return kSpecial | kEndOfBlock;
    if (symbol < 286)
        return kLength | kLengthExtra[symbol - 257] | uint32_t(kLengthBase[symbol - 257]) << 16;
    return kSpecial | kRefused;
}

uint32_t DistanceKind(unsigned symbol)
{
    if (symbol < 30)
        return kLength | kDistanceExtra[symbol] | uint32_t(kDistanceBase[symbol]) << 16;
    return kSpecial | kRefused;
}

uint32_t PrecodeKind(unsigned symbol)
{
    return symbol << 8;
}

// The entry of a symbol whose codeword has `length` bits.
uint32_t EntryOf(uint32_t kind, unsigned length)
{
    return kind + length + ((kind & kLength) ? length << 8 : 0);
}

// The value of a length or distance entry: its base plus its extra bits.
size_t ValueOf(uint32_t entry, uint64_t bits)
{
    uint64_t taken = bits & ((uint64_t(1) << (entry & kDropMask)) - 1);
    return (entry >> 16) + size_t(taken >> ((entry >> 8) & 15));
}

unsigned Reverse(unsigned code, unsigned length)
{
    unsigned r = 0;
    for (unsigned i = 0; i < length; ++i, code >>= 1)
        r = (r << 1) | (code & 1);
    return r;
}

// One Huffman code: a table indexed by the next tableBits bits, and the canonical code's
// counts and symbols for codewords longer than that.
template <unsigned tableBits, unsigned maxSymbols>
struct Code {
    uint32_t table[1u << tableBits];
    uint32_t kind[maxSymbols];
    uint16_t count[kMaxCodeLength + 1];
    uint16_t sorted[maxSymbols];

    // Builds the code from its lengths; false unless the code is complete.
    bool Build(const unsigned char* lengths, unsigned n, uint32_t (*kindOf)(unsigned))
    {
        std::memset(count, 0, sizeof count);
        for (unsigned s = 0; s < n; ++s)
            ++count[lengths[s]];
        count[0] = 0;
        int left = 1;
        for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
            left = (left << 1) - count[len];
            if (left < 0)
                return false;
        }
        if (left != 0)
            return false;
        unsigned offset[kMaxCodeLength + 2];
        unsigned next[kMaxCodeLength + 1];
        offset[1] = 0;
        unsigned code = 0;
        for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
            offset[len + 1] = offset[len] + count[len];
            code = (code + count[len - 1]) << 1;
            next[len] = code;
        }
        for (unsigned s = 0; s < n; ++s) {
            unsigned len = lengths[s];
            if (len == 0)
                continue;
            kind[s] = kindOf(s);
            sorted[offset[len]++] = uint16_t(s);
            unsigned reversed = Reverse(next[len]++, len);
            if (len <= tableBits) {
                uint32_t entry = EntryOf(kind[s], len);
                for (unsigned i = reversed; i < (1u << tableBits); i += 1u << len)
                    table[i] = entry;
            } else {
                table[reversed & ((1u << tableBits) - 1)] = kSpecial | kLongCode;
            }
        }
        return true;
    }

    // The entry of a codeword longer than the table, read bit by bit from `bits`.
    uint32_t DecodeLong(uint64_t bits) const
    {
        int code = 0, first = 0, index = 0;
        for (unsigned len = 1; len <= kMaxCodeLength; ++len, bits >>= 1) {
            code |= int(bits & 1);
            int c = count[len];
            if (code - c < first)
                return EntryOf(kind[sorted[index + (code - first)]], len);
            index += c;
            first = (first + c) << 1;
            code <<= 1;
        }
        return kSpecial | kRefused;   // not reached for a complete code
    }
};

struct BlockCodes {
    Code<kLitBits, 288> litlen;
    Code<kDistBits, 32> distance;
};

// The fixed codes, with all 288 litlen and 32 distance symbols, so that the ones zlib
// refuses are found.
const BlockCodes& FixedCodes()
{
    static const BlockCodes codes = [] {
        BlockCodes c;
        unsigned char lengths[288];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        c.litlen.Build(lengths, 288, LitlenKind);
        std::memset(lengths, 5, 32);
        c.distance.Build(lengths, 32, DistanceKind);
        return c;
    }();
    return codes;
}

// Reads a dynamic block's header into `codes`, refusing what zlib refuses and any
// incomplete code.
bool ReadDynamicHeader(BitReader& r, BlockCodes& codes)
{
    static const unsigned char order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    if (!r.Refill())
        return false;
    const unsigned nlen = r.Take(5) + 257, ndist = r.Take(5) + 1, ncode = r.Take(4) + 4;
    if (nlen > 286 || ndist > 30)   // zlib: "too many length or distance symbols"
        return false;
    unsigned char lengths[286 + 30] = {};
    for (unsigned i = 0; i < ncode; ++i) {
        if (i == 10 && !r.Refill())
            return false;
        lengths[order[i]] = static_cast<unsigned char>(r.Take(3));
    }
    Code<7, 19> precode;
    if (!precode.Build(lengths, 19, PrecodeKind))
        return false;
    for (unsigned i = 0; i < nlen + ndist;) {
        if (!r.Refill())
            return false;
        uint32_t entry = precode.table[r.Peek() & 127];
        r.Drop(entry & kDropMask);
        unsigned symbol = entry >> 8;
        if (symbol < 16) {
            lengths[i++] = static_cast<unsigned char>(symbol);
            continue;
        }
        unsigned char value = 0;
        unsigned repeat;
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
            repeat = 3 + r.Take(2);
        } else if (symbol == 17) {
            repeat = 3 + r.Take(3);
        } else {
            repeat = 11 + r.Take(7);
        }
        if (i + repeat > nlen + ndist)   // zlib: "invalid bit length repeat"
            return false;
        std::memset(lengths + i, value, repeat);
        i += repeat;
    }
    if (lengths[256] == 0)
        return false;
    return codes.litlen.Build(lengths, nlen, LitlenKind) && codes.distance.Build(lengths + nlen, ndist, DistanceKind);
}

void Copy8(unsigned char* to, const unsigned char* from)
{
    uint64_t v;
    std::memcpy(&v, from, 8);
    std::memcpy(to, &v, 8);
}

// The output so far: [begin, at) decoded, up to end.
struct Output {
    unsigned char* begin;
    unsigned char* at;
    unsigned char* end;
};

// Room past the output position below which every write is checked: three literals, or
// two and a match of 258 bytes copied in words of 8 that may run 7 bytes past it.
const size_t kRoom = 3 + 258 + 8;

// Decodes a compressed block's symbols up to its end of block; false at anything zlib
// refuses or that does not fit.
bool DecodeSymbols(BitReader& reader, const BlockCodes& codes, Output& output)
{
    // Copies the compiler can keep in registers: the output's bytes may alias the originals.
    BitReader r = reader;
    unsigned char* op = output.at;
    unsigned char* const begin = output.begin;
    unsigned char* const end = output.end;
    struct Store {
        BitReader& reader;
        const BitReader& r;
        unsigned char*& at;
        unsigned char* const& op;
        ~Store()
        {
            reader = r;
            at = op;
        }
    } store{reader, r, output.at, op};
    const uint32_t* litlen = codes.litlen.table;
    const uint32_t* distance = codes.distance.table;
    const unsigned litMask = (1u << kLitBits) - 1, distMask = (1u << kDistBits) - 1;
    for (;;) {
        if (!r.Refill())
            return false;
        const bool roomy = size_t(end - op) >= kRoom;
        uint32_t entry = litlen[r.Peek() & litMask];
        if (roomy) {
            if (!(entry & (kSpecial | kLength))) {
                *op++ = uint8_t(entry >> 8);
                r.Drop(entry & kDropMask);
                entry = litlen[r.Peek() & litMask];
                if (!(entry & (kSpecial | kLength))) {
                    *op++ = uint8_t(entry >> 8);
                    r.Drop(entry & kDropMask);
                    entry = litlen[r.Peek() & litMask];
                    if (!(entry & (kSpecial | kLength))) {
                        *op++ = uint8_t(entry >> 8);
                        r.Drop(entry & kDropMask);
                        continue;
                    }
                }
            }
        }
        if (entry & kSpecial) {
            if ((entry & kKindMask) == kLongCode) {
                if (!r.Refill())
                    return false;
                entry = codes.litlen.DecodeLong(r.Peek());
            }
            if (entry & kSpecial) {
                if ((entry & kKindMask) != kEndOfBlock)
                    return false;
                r.Drop(entry & kDropMask);
                return true;
            }
        }
        if (!(entry & kLength)) {
            if (op == end)
                return false;
            *op++ = uint8_t(entry >> 8);
            r.Drop(entry & kDropMask);
            continue;
        }
        const size_t length = ValueOf(entry, r.Peek());
        r.Drop(entry & kDropMask);
        uint32_t d = distance[r.Peek() & distMask];
        if (d & kSpecial) {
            if ((d & kKindMask) == kLongCode) {
                if (!r.Refill())
                    return false;
                d = codes.distance.DecodeLong(r.Peek());
            }
            if (d & kSpecial)
                return false;
        }
        const size_t dist = ValueOf(d, r.Peek());
        r.Drop(d & kDropMask);
        if (dist > size_t(op - begin) || length > size_t(end - op))
            return false;
        const unsigned char* from = op - dist;
        unsigned char* const stop = op + length;
        if (!roomy) {
            while (op < stop)
                *op++ = *from++;
            continue;
        }
        if (dist >= 8) {
            do {
                Copy8(op, from);
                op += 8;
                from += 8;
            } while (op < stop);
        } else if (dist == 1) {
            const uint64_t v = 0x0101010101010101ull * *from;
            do {
                std::memcpy(op, &v, 8);
                op += 8;
            } while (op < stop);
        } else {
            // The match repeats its first `dist` bytes, so from a whole number of repeats
            // at least 8 bytes back the same bytes can be copied a word at a time.
            const size_t step = dist * ((8 + dist - 1) / dist);
            for (size_t i = 0; i < step; ++i)
                op[i] = from[i];
            op += step;
            from = op - step;
            while (op < stop) {
                Copy8(op, from);
                op += 8;
                from += 8;
            }
        }
        op = stop;
    }
}

// Decodes a whole zlib stream into exactly the output's room; false unless zlib's
// uncompress would decode it to the same bytes with Z_OK.
bool DecodeStrictly(const unsigned char* in, uint64_t inLength, Output& output)
{
    if (inLength < 2)
        return false;
    const unsigned header = unsigned(in[0]) << 8 | in[1];
    // Deflate, a window of at most 32 KiB, the header check, no preset dictionary.
    if ((in[0] & 15) != 8 || (in[0] >> 4) > 7 || header % 31 != 0 || (in[1] & 0x20))
        return false;
    BitReader r(in + 2, in + inLength);
    BlockCodes dynamic;
    bool last;
    do {
        if (!r.Refill())
            return false;
        last = r.Take(1);
        switch (r.Take(2)) {
        case 0: {
            const unsigned char* at = r.AlignAndRelease();
            if (!at || r.End() - at < 4)
                return false;
            const unsigned length = unsigned(at[0]) | unsigned(at[1]) << 8;
            const unsigned check = unsigned(at[2]) | unsigned(at[3]) << 8;
            at += 4;
            if (length != (~check & 0xffff) || size_t(r.End() - at) < length ||
                size_t(output.end - output.at) < length)
                return false;
            if (length != 0)
                std::memcpy(output.at, at, length);
            output.at += length;
            r.Resume(at + length);
            break;
        }
        case 1:
            if (!DecodeSymbols(r, FixedCodes(), output))
                return false;
            break;
        case 2:
            if (!ReadDynamicHeader(r, dynamic) || !DecodeSymbols(r, dynamic, output))
                return false;
            break;
        default:
            return false;
        }
    } while (!last);
    const unsigned char* trailer = r.AlignAndRelease();
    if (!trailer || r.End() - trailer < 4 || output.at != output.end)
        return false;
    const uint32_t stated = uint32_t(trailer[0]) << 24 | uint32_t(trailer[1]) << 16 | uint32_t(trailer[2]) << 8 | trailer[3];
    const size_t produced = size_t(output.end - output.begin);
    return libdeflate_adler32(1, output.begin, produced) == stated;
}

} // namespace

int InflateZlibReference(const unsigned char* in, uint64_t inLength, unsigned char* out, uint64_t capacity,
                         unsigned char fill, uint64_t& produced)
{
    std::memset(out, fill, capacity);
    uLongf destLength = uLongf(capacity);
    int rc = uncompress(out, &destLength, in, uLong(inLength));
    produced = destLength;
    return rc;
}

int InflateZlib(const unsigned char* in, uint64_t inLength, unsigned char* out, uint64_t capacity,
                unsigned char fill, uint64_t& produced)
{
    // uncompress hands zlib buffers of 4 GiB or more in pieces, and across pieces zlib
    // reaches back only as far as the window the header names; such streams go to zlib.
    if (capacity <= UINT32_MAX && inLength <= UINT32_MAX) {
        Output output{out, out, out + capacity};
        if (DecodeStrictly(in, inLength, output)) {
            produced = capacity;
            return Z_OK;
        }
    }
    return InflateZlibReference(in, inLength, out, capacity, fill, produced);
}

std::string ZlibFailure(const unsigned char* in, uint64_t inLength, uint64_t capacity)
{
    const unsigned long long stated = capacity;
    char text[320];
    z_stream s;
    std::memset(&s, 0, sizeof s);
    if (inflateInit(&s) != Z_OK)
        return "out of memory";
    // zlib keeps its own window for back references, so the output need not be kept.
    std::vector<unsigned char> window(1 << 16);
    uint64_t inLeft = inLength;
    unsigned long long produced = 0;
    std::string reason;
    for (;;) {
        if (s.avail_in == 0 && inLeft > 0) {
            uInt take = uInt(inLeft < UINT_MAX ? inLeft : UINT_MAX);
            s.next_in = const_cast<Bytef*>(in + (inLength - inLeft));
            s.avail_in = take;
            inLeft -= take;
        }
        s.next_out = window.data();
        s.avail_out = uInt(window.size());
        int rc = inflate(&s, Z_NO_FLUSH);
        produced += window.size() - s.avail_out;
        if (produced > stated) {
            std::snprintf(text, sizeof text, "decodes to more than the %llu bytes its header states", stated);
            reason = text;
        } else if (rc == Z_STREAM_END) {
            if (produced < stated) {
                std::snprintf(text, sizeof text, "decodes to %llu of %llu bytes", produced, stated);
                reason = text;
            }
        } else if (rc == Z_DATA_ERROR) {
            std::snprintf(text, sizeof text, "%s after %llu of %llu bytes", s.msg ? s.msg : "damaged data", produced,
                          stated);
            reason = text;
        } else if (rc == Z_NEED_DICT) {
            reason = "the stream asks for a preset dictionary";
        } else if (rc == Z_MEM_ERROR) {
            reason = "out of memory";
        } else if (rc == Z_BUF_ERROR || (s.avail_in == 0 && inLeft == 0 && s.avail_out != 0)) {
            std::snprintf(text, sizeof text, "the stream ends after %llu of %llu bytes", produced, stated);
            reason = text;
        } else if (rc == Z_OK) {
            continue;
        } else {
            std::snprintf(text, sizeof text, "error %d after %llu of %llu bytes", rc, produced, stated);
            reason = text;
        }
        break;
    }
    inflateEnd(&s);
    return reason;
}
