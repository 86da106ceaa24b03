// SPDX-License-Identifier: GPL-2.0-or-later
// Enlarging a picture by a whole factor, the one way the window enlarges pictures.
#include "app/enlarge.h"

#include <algorithm>

wxImage EnlargeWhole(const wxImage& image, int k)
{
    // wxImage::Scale's nearest-neighbour steps in 16-bit fixed point and drifts off the
    // block edges at larger factors; whole blocks are copied exactly instead.
    if (k <= 1 || !image.IsOk())
        return image;
    const int w = image.GetWidth(), h = image.GetHeight();
    const size_t outLine = size_t(w) * k;
    wxImage out(w * k, h * k, false);
    const unsigned char* src = image.GetData();
    unsigned char* dst = out.GetData();
    const unsigned char* srcAlpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    unsigned char* dstAlpha = nullptr;
    if (srcAlpha) {
        out.SetAlpha();
        dstAlpha = out.GetAlpha();
    }
    for (int y = 0; y < h; ++y) {
        unsigned char* row = dst + size_t(y) * k * outLine * 3;
        for (int x = 0; x < w; ++x)
            for (int i = 0; i < k; ++i)
                std::copy(src + (size_t(y) * w + x) * 3, src + (size_t(y) * w + x) * 3 + 3, row + (size_t(x) * k + i) * 3);
        for (int j = 1; j < k; ++j)
            std::copy(row, row + outLine * 3, row + size_t(j) * outLine * 3);
        if (srcAlpha) {
            unsigned char* alphaRow = dstAlpha + size_t(y) * k * outLine;
            for (int x = 0; x < w; ++x)
                std::fill_n(alphaRow + size_t(x) * k, k, srcAlpha[size_t(y) * w + x]);
            for (int j = 1; j < k; ++j)
                std::copy(alphaRow, alphaRow + outLine, alphaRow + size_t(j) * outLine);
        }
    }
    if (image.HasMask())
        out.SetMaskColour(image.GetMaskRed(), image.GetMaskGreen(), image.GetMaskBlue());
    return out;
}
