// SPDX-License-Identifier: GPL-2.0-or-later
// The length of an entry's output, told from its headers without decoding the entry.
#include "engine/outputsize.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <lzo/lzo1x.h>
#include <zlib.h>

#include "codec/bitmap.h"
#include "format/vskformat.h"
#include "support/mappedreads.h"

namespace {

// Bytes of a game bitmap's header: picture() reads the height at offset 4 and the width at offset
// 6.
const unsigned kPictureHeader = 8;

bool zlibPrefix(const unsigned char* input, uint64_t inputLength, unsigned char* out, unsigned want)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<unsigned char*>(input);
    // avail_in is an unsigned int, so the input is capped at 1 GiB; the 8 header bytes lie far
    // before that.
    z.avail_in = unsigned(std::min<uint64_t>(inputLength, 1u << 30));
    z.next_out = out;
    z.avail_out = want;
    int rc = Z_OK;
    // Stops once `want` bytes are out or inflate returns anything but Z_OK; only a full prefix
    // counts.
    while (z.avail_out > 0 && rc == Z_OK)
        rc = inflate(&z, Z_SYNC_FLUSH);
    const bool whole = z.avail_out == 0;
    inflateEnd(&z);
    return whole;
}

// An LZO1X stream mostly begins with a run of literals, which holds the first bytes as
// they are; otherwise a short decode into a small buffer gives them, and only a stream
// whose early matches are all long needs more.
bool lzoPrefix(const unsigned char* input, uint64_t inputLength, uint32_t stated, unsigned char* out,
               unsigned want)
{
    if (inputLength == 0)
        return false;
    uint64_t run = 0, at = 0;
    // A first byte above 17 gives a literal run of that value less 17: 0x1A gives 9 bytes from
    // offset 1.
    if (input[0] > 17) {
        run = input[0] - 17u;
        at = 1;
    } else if (input[0] < 16) {
        run = input[0];
        at = 1;
        if (run == 0) {
            while (at < inputLength && input[at] == 0) {
                run += 255;
                ++at;
            }
            if (at >= inputLength)
                return false;
            run += 15 + input[at++];
        }
        run += 3;
    }
    // The run must cover `want` and the input must hold those bytes; first bytes 16 and 17 leave
    // the run at 0 and go to the decode.
    if (run >= want && at + want <= inputLength) {
        std::memcpy(out, input + at, want);
        return true;
    }
    if (lzo_init() != LZO_E_OK)
        return false;
    // Output room grows 4096, 65536, 1 MiB and on, capped at the stated size;
    // lzo1x_decompress_safe's result code is not checked, only the count of bytes it produced.
    for (uint64_t room = 4096;; room *= 16) {
        room = std::min<uint64_t>(room, stated);
        std::vector<unsigned char> buffer(size_t(std::max<uint64_t>(room, 1)));
        lzo_uint produced = lzo_uint(room);
        lzo1x_decompress_safe(input, lzo_uint(inputLength), buffer.data(), &produced, nullptr);
        if (produced >= want) {
            std::memcpy(out, buffer.data(), want);
            return true;
        }
        if (room >= stated)
            return false;
    }
}

struct Sizer {
    const ArchiveMapping& a;
    const EntryJob& job;
    OutputSize& size;

    // `data`, `length`: the picture as extraction would convert it; `header` its first
    // 8 bytes, or null when there are not that many.
    void picture(const unsigned char* header, uint64_t length)
    {
        // Set first, so a picture that cannot be converted keeps the entry's own length.
        size.bytes = length;
        size.known = true;
        unsigned height = header ? LoadU16(header + 4) : 0;
        unsigned width = header ? LoadU16(header + 6) : 0;
        const PictureFormat format = job.picture.format;
        // The header plus every row must lie in the entry: with height 100 and a row length of 64,
        // 8 + 6400 = 6408 bytes are needed; the product is taken in 64 bits.
        if (!header || kPictureHeader + uint64_t(height) * GameBitmapRowLength(width) > length ||
            !PictureFits(width, height, format)) {
            size.unconverted = true;
            return;
        }
        if (format == PictureFormat::Png) {
            size.known = false;
            size.bytes = 0;
        } else {
            size.bytes = BmpFileSize(width, height);
        }
    }

    Status run()
    {
        // A changed archive is passed on as it is; any other bad data base still fills in the
        // row's size before reporting OutsideArchive.
        if (a.DataBaseStatus().code == Code::ArchiveChanged)
            return a.DataBaseStatus();
        size.bytes = job.size;
        size.known = true;
        if (!a.DataBaseStatus().Ok())
            return Status(Code::OutsideArchive);
        const uint64_t entry = uint64_t(a.DataBase()) + job.offset;
        if (job.kind == EntryKind::Stored) {
            if (entry + job.size > a.Size())
                return Status(Code::OutsideArchive);
            if (job.convertBitmap)
                picture(job.size >= kPictureHeader ? a.View() + entry : nullptr, job.size);
            return Status();
        }
        // The compressed header holds the stated output length at offset 0 and the packed length
        // at offset 4.
        if (entry + COMPRESSED_HEADER_SIZE > a.Size())
            return Status(Code::OutsideArchive);
        const uint32_t stated = LoadU32(a.View() + entry);
        const uint32_t packed = LoadU32(a.View() + entry + 4);
        const uint64_t available = a.Size() - entry - COMPRESSED_HEADER_SIZE;
        size.bytes = stated;
        // LZO input is bounded by the row's size, zlib input by the packed length against what
        // follows the header.
        if (job.kind == EntryKind::Lzo ? entry + job.size > a.Size() : packed > available)
            return Status(Code::OutsideArchive);
        if (!job.convertBitmap)
            return Status();
        const uint64_t inputLength = job.kind == EntryKind::Lzo ? std::min<uint64_t>(job.size, available) : packed;
        if (stated < kPictureHeader) {
            picture(nullptr, stated);
            return Status();
        }
        unsigned char header[kPictureHeader];
        const unsigned char* input = a.View() + entry + COMPRESSED_HEADER_SIZE;
        bool have = (job.kind == EntryKind::Lzo ? lzoPrefix(input, inputLength, stated, header, kPictureHeader)
                                                : zlibPrefix(input, inputLength, header, kPictureHeader));
        if (!have)
            return Status(Code::Damaged);   // the whole decode fails as well
        picture(header, stated);
        return Status();
    }
};

} // namespace

Status OutputSizeOf(const ArchiveMapping& a, const EntryJob& job, OutputSize& size)
{
    // Cleared first, so no field from an earlier call survives an early return.
    size = OutputSize();
    Status status;
    Sizer sizer{a, job, size};
    // When the guarded reads report a failure, the result is ArchiveChanged whatever run had set.
    if (!GuardMappedReads([&] { status = sizer.run(); }))
        status = Status(Code::ArchiveChanged);
    return status;
}
