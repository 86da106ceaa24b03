// SPDX-License-Identifier: GPL-2.0-or-later
// Picture import fuzz target: any bytes read as a BMP, PNG or game bitmap to put into an archive.
// Whatever is taken in is a whole game bitmap of the size it states, and converts back out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codec/bitmap.h"
#include "codec/pictureimport.h"
#include "format/vskformat.h"

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_pictureimport: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input also stands as the picture being replaced, so that keeping its bytes is
    // exercised against every shape of original.
    for (int pass = 0; pass < 2; ++pass) {
        ImportOptions options;
        options.fullRange = pass == 1;
        if (pass == 1) {
            options.original = data;
            options.originalSize = size;
        }
        ImportedPicture picture;
        std::string reason;
        ImportResult r = ImportPicture(data, size, options, picture, reason);
        if (r != ImportResult::Ok) {
            check(!reason.empty(), "refused without a reason");
            continue;
        }
        const std::vector<unsigned char>& b = picture.bitmap;
        check(b.size() >= 8, "no header");
        const unsigned height = LoadU16(b.data() + 4), width = LoadU16(b.data() + 6);
        check(width == picture.width && height == picture.height, "stated size differs");
        const uint64_t rows = uint64_t(height) * GameBitmapRowLength(width);
        if (picture.source == PictureSource::GameBitmap) {
            check(b.size() == size, "a game bitmap did not go in as it was");
        } else {
            check(b.size() == 8 + rows, "rows missing or left over");
            check(b.size() <= kMaxImportedBitmapBytes, "larger than the limit");
        }
        uint64_t total = 0;
        BitmapResult back = ConvertGameBitmap(width, height, b.data() + 8, [&](const unsigned char*, size_t n) {
            total += n;
            return true;
        });
        check(back == BitmapResult::Ok && total == BmpFileSize(width, height), "does not convert back");
    }
    return 0;
}
