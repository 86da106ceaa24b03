// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_CODEC_PICTUREIMPORT_H
#define VEZ_CODEC_PICTUREIMPORT_H

// Pictures back into game bitmaps: a Windows BMP (24 or 32 bits a pixel) or a PNG becomes
// the game's 16-bit RGB565 layout, and a file that already is a game bitmap stays as it is.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest game bitmap an import makes: far above any picture of the game, and low
// enough that a small file claiming a huge picture cannot take the memory.
const uint64_t kMaxImportedBitmapBytes = 64ull << 20;

enum class PictureSource { GameBitmap, Bmp, Png };

// NotAPicture: neither a BMP, a PNG nor a game bitmap. Damaged: a BMP or PNG that cannot
// be read as it stands. Unsupported: a BMP of a kind not taken (bits a pixel, compression,
// header). TooLarge: more than a game bitmap's 16-bit sizes, or kMaxImportedBitmapBytes.
enum class ImportResult { Ok, NotAPicture, Damaged, Unsupported, TooLarge, NoMemory };

struct ImportOptions {
    // Channels were widened by repeating their high bits (extraction's full range), so
    // the nearest 5- or 6-bit value is found against that widening.
    bool fullRange = false;
    // The game bitmap being replaced, if any: its first 4 bytes, which the reader never
    // examines, are kept, and so are its row padding bytes when the size is unchanged.
    const unsigned char* original = nullptr;
    size_t originalSize = 0;
};

struct ImportedPicture {
    std::vector<unsigned char> bitmap;   // the whole game bitmap
    PictureSource source = PictureSource::GameBitmap;
    unsigned width = 0, height = 0;
    bool alphaDropped = false;   // the picture had an alpha channel, which a game bitmap cannot hold
};

// `data` as a game bitmap. On failure `reason` says why, in words for the user.
ImportResult ImportPicture(const unsigned char* data, size_t size, const ImportOptions& options, ImportedPicture& out,
                           std::string& reason);

// Whether `data` is a game bitmap: a header whose sizes the bytes hold, and not the
// signature of a BMP or PNG.
bool IsGameBitmap(const unsigned char* data, size_t size);

// The 5-bit (bits 5) or 6-bit (bits 6) value whose widening is nearest to `c`.
unsigned NearestChannel(unsigned c, unsigned bits, bool fullRange);

#endif
