// SPDX-License-Identifier: GPL-2.0-or-later
// Icon and cursor files: their directory, and each image as PNG bytes or RGBA pixels.
#include "codec/iconfile.h"

#include <cstdint>
#include <cstring>

#include "format/vskformat.h"

namespace {

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::string number(uint64_t v) { return std::to_string(v); }

// Reads LoadU32's value as signed, so a width or doubled height with its top bit set comes out
// negative and fails readDib's range check instead of passing as a huge number.
int32_t loadI32(const unsigned char* p) { return static_cast<int32_t>(LoadU32(p)); }

// The size stated by a PNG's header chunk.
bool readPng(const unsigned char* p, size_t n, IconImage& image)
{
    // A PNG begins with its 8-byte signature, the header chunk's 4-byte length and its type
    // "IHDR", so width and height lie at bytes 16 and 20 as big-endian words; fewer than 24 bytes
    // cannot hold them.
    if (n < 24 || std::memcmp(p + 12, "IHDR", 4) != 0) {
        image.error = "its PNG data ends before the PNG header";
        return false;
    }
    auto big32 = [](const unsigned char* q) {
        return (uint32_t(q[0]) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3];
    };
    image.isPng = true;
    image.bitCount = 32;
    image.width = big32(p + 16);
    image.height = big32(p + 20);
    // The PNG is copied as stored and its pixels are not decoded here, so `rgba` stays empty for
    // such an image.
    image.png.assign(p, p + n);
    return true;
}

// A device-independent bitmap: header, palette, colour rows bottom up, then the 1-bit
// transparency mask rows; the header states twice the image's height to cover both.
bool readDib(const unsigned char* p, size_t n, IconImage& image)
{
    if (n < 40) {
        image.error = "its bitmap header is cut off (" + number(n) + " bytes)";
        return false;
    }
    uint32_t headerSize = LoadU32(p);
    // The palette starts right after the header, so a header size past the image's end leaves
    // nothing to read.
    if (headerSize < 40 || headerSize > n) {
        image.error = "its bitmap header size " + number(headerSize) + " is not valid";
        return false;
    }
    int32_t width = loadI32(p + 4), doubled = loadI32(p + 8);
    unsigned bits = LoadU16(p + 14);
    uint32_t compression = LoadU32(p + 16), used = LoadU32(p + 32);
    // Halving the doubled height must leave at least one row: a stated 64 gives a 32-row image,
    // while 0 or 1 is refused.
    if (width <= 0 || doubled <= 1 || unsigned(width) > kIconMaxSide || unsigned(doubled / 2) > kIconMaxSide) {
        image.error = "its bitmap size " + std::to_string(width) + " x " + std::to_string(doubled / 2) +
                      " is out of range";
        return false;
    }
    image.width = unsigned(width);
    image.height = unsigned(doubled / 2);
    image.bitCount = bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        image.error = "its bitmap has " + number(bits) + " bits per pixel, which no icon uses";
        return false;
    }
    if (compression != 0) {
        image.error = "its bitmap is compressed (method " + number(compression) + "), which is not shown";
        return false;
    }
    const unsigned w = image.width, h = image.height;
    size_t colours = 0;
    if (bits <= 8) {
        // Zero colours used means the full palette of the depth: 16 entries at 4 bits, 256 at 8.
        colours = used ? used : (size_t(1) << bits);
        if (colours > 256) {
            image.error = "its palette claims " + number(colours) + " colours";
            return false;
        }
    }
    // Rows are padded to 4 bytes: 5 pixels at 24 bits take (5 x 24 + 31) / 32 x 4 = 16 bytes, and
    // their mask row (5 + 31) / 32 x 4 = 4.
    const size_t palette = headerSize, stride = ((size_t(w) * bits + 31) / 32) * 4;
    const size_t pixels = palette + colours * 4, maskStride = ((size_t(w) + 31) / 32) * 4;
    const size_t mask = pixels + stride * h;
    if (mask > n) {
        image.error = "its pixels need " + number(mask) + " bytes but the image holds " + number(n);
        return false;
    }
    // A 32-bit image carries its own transparency; its mask may be left out.
    const bool haveMask = mask + maskStride * h <= n;
    if (!haveMask && bits != 32) {
        image.error = "its transparency mask is cut off";
        return false;
    }

    image.rgba.assign(size_t(w) * h * 4, 0);
    bool anyAlpha = false;
    for (unsigned y = 0; y < h; ++y) {
        // Rows are stored bottom up, so output row y comes from stored row h - 1 - y.
        const unsigned char* row = p + pixels + stride * (h - 1 - y);
        unsigned char* out = &image.rgba[size_t(y) * w * 4];
        for (unsigned x = 0; x < w; ++x, out += 4) {
            unsigned char r = 0, g = 0, b = 0, a = 255;
            if (bits <= 8) {
                unsigned bitPos = x * bits;
                // Packed pixels lie high bits first in each byte: at 4 bits, x = 3 gives bitPos
                // 12, byte 1, shift 8 - 4 - 4 = 0, the low nibble.
                unsigned index = (row[bitPos / 8] >> (8 - bits - bitPos % 8)) & ((1u << bits) - 1);
                // An index past the palette leaves the pixel black and opaque.
                if (index < colours) {
                    const unsigned char* c = p + palette + 4 * index;
                    b = c[0], g = c[1], r = c[2];
                }
            } else if (bits == 16) {
                unsigned v = LoadU16(row + 2 * x);
                // Each channel has 5 bits, red highest, scaled so that 31 becomes 255.
                r = static_cast<unsigned char>(((v >> 10) & 31) * 255 / 31);
                g = static_cast<unsigned char>(((v >> 5) & 31) * 255 / 31);
                b = static_cast<unsigned char>((v & 31) * 255 / 31);
            } else {
                const unsigned char* c = row + x * (bits / 8);
                b = c[0], g = c[1], r = c[2];
                if (bits == 32) {
                    a = c[3];
                    anyAlpha = anyAlpha || a != 0;
                }
            }
            out[0] = r, out[1] = g, out[2] = b, out[3] = a;
        }
    }
    // Older 32-bit images leave the alpha bytes zero and rely on the mask like the rest.
    if (haveMask && (bits != 32 || !anyAlpha)) {
        // A set mask bit makes its pixel transparent and a clear one opaque, replacing whatever
        // alpha the colour loop gave it.
        for (unsigned y = 0; y < h; ++y) {
            const unsigned char* row = p + mask + maskStride * (h - 1 - y);
            for (unsigned x = 0; x < w; ++x)
                image.rgba[(size_t(y) * w + x) * 4 + 3] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        }
    }
    return true;
}

} // namespace

bool ReadIconFile(const unsigned char* data, size_t size, IconFile& out, std::string& reason)
{
    // Cleared first, so that a refused file leaves no images from an earlier read in `out`.
    out = IconFile();
    // An animated cursor is a RIFF container and does not begin with an icon header, so it is
    // named before that header is checked.
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "ACON", 4) == 0) {
        reason = "it is an animated cursor, which is not shown";
        return false;
    }
    if (size < 6) {
        reason = "it holds only " + number(size) + " bytes, too few for an icon header";
        return false;
    }
    // The header is a reserved zero word, the kind (1 icon, 2 cursor) and the image count; 16-byte
    // directory entries follow.
    unsigned kind = LoadU16(data + 2), count = LoadU16(data + 4);
    if (LoadU16(data) != 0 || (kind != 1 && kind != 2)) {
        reason = "it does not start with an icon or cursor header";
        return false;
    }
    if (count == 0) {
        reason = "its header lists no images";
        return false;
    }
    // Three images, for example, need 6 + 3 x 16 = 54 bytes before any image data.
    if (6 + 16 * size_t(count) > size) {
        reason = "its header lists " + number(count) + " images but the file ends inside their directory";
        return false;
    }
    out.cursor = kind == 2;
    out.images.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* e = data + 6 + 16 * size_t(i);
        IconImage& image = out.images[i];
        if (out.cursor) {
            // In a cursor's directory entry the words at 4 and 6 hold the hot spot.
            image.hotX = LoadU16(e + 4);
            image.hotY = LoadU16(e + 6);
        }
        uint32_t length = LoadU32(e + 8), offset = LoadU32(e + 12);
        // Comparing length with what lies past offset keeps offset + length from overflowing.
        if (offset >= size || length > size - offset || length == 0) {
            image.error = "its data (" + number(length) + " bytes at offset " + number(offset) +
                          ") lies outside the file of " + number(size) + " bytes";
            // The directory's own size is all there is to show.
            image.width = e[0] ? e[0] : 256;
            image.height = e[1] ? e[1] : 256;
            continue;
        }
        const unsigned char* p = data + offset;
        // Both readers record a failure in the image's `error`, so the loop goes on to the next
        // entry either way.
        if (length >= 8 && std::memcmp(p, kPngSignature, 8) == 0)
            readPng(p, length, image);
        else
            readDib(p, length, image);
    }
    // True once the directory is read, even when every image carries an error.
    return true;
}
