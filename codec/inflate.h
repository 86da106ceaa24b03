// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_CODEC_INFLATE_H
#define VEZ_CODEC_INFLATE_H

#include <cstdint>
#include <string>

// Decodes a zlib stream into `out` (`capacity` bytes) with exactly zlib's `uncompress`
// outcome: its result code, `produced` its output length, and the bytes it leaves alone
// holding `fill`. A stream that zlib would decode whole to exactly `capacity` bytes is
// decoded in one strict pass, about half again as fast as zlib on whole buffers; the pass
// gives up on anything else (damaged, shorter, longer, or merely unusual), which zlib
// then decodes, so salvaged output stays byte for byte the same.
int InflateZlib(const unsigned char* in, uint64_t inLength, unsigned char* out, uint64_t capacity,
                unsigned char fill, uint64_t& produced);

// zlib alone, for comparison by the fuzzer and the benchmarks.
int InflateZlibReference(const unsigned char* in, uint64_t inLength, unsigned char* out, uint64_t capacity,
                         unsigned char fill, uint64_t& produced);

// Why zlib cannot decode a stream to exactly `capacity` bytes, in zlib's own words where
// it has them: "invalid distance too far back after 100 of 200 bytes", "decodes to 100
// of 200 bytes". "" when it decodes whole. The stream is decoded once more through a
// small window, so this is for a stream already known to fail.
std::string ZlibFailure(const unsigned char* in, uint64_t inLength, uint64_t capacity);

#endif
