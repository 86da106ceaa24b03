#include "codec/inflate.h"

#include <cstring>

#include <libdeflate.h>
#include <zlib.h>

namespace {

// One decompressor per thread: it is small, and not to be shared between threads.
struct ThreadDecompressor {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~ThreadDecompressor() { libdeflate_free_decompressor(d); }
};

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
    thread_local ThreadDecompressor local;
    if (local.d) {
        size_t actual = 0;
        libdeflate_result r = libdeflate_zlib_decompress(local.d, in, size_t(inLength), out, size_t(capacity), &actual);
        if (r == LIBDEFLATE_SUCCESS && actual == capacity) {
            produced = actual;
            return Z_OK;
        }
    }
    return InflateZlibReference(in, inLength, out, capacity, fill, produced);
}
