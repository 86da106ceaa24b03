// SPDX-License-Identifier: GPL-2.0-or-later
// Icon and cursor fuzz target: any bytes read as an icon or cursor file.
// Every image that reads has exactly its stated size of pixels, or its PNG bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codec/iconfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IconFile file;
    std::string reason;
    if (!ReadIconFile(data, size, file, reason)) {
        if (reason.empty())
            std::abort();
        return 0;
    }
    unsigned sum = 0;
    for (const IconImage& image : file.images) {
        if (!image.error.empty())
            continue;
        if (image.isPng ? image.png.size() < 24
                        : image.rgba.size() != size_t(image.width) * image.height * 4 || image.width > kIconMaxSide ||
                              image.height > kIconMaxSide)
            std::abort();
        for (unsigned char c : image.rgba)
            sum += c;
    }
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
