// SPDX-License-Identifier: GPL-2.0-or-later
// Enlarging a picture by a whole factor, the one way the window enlarges pictures, and
// reducing one by averaging boxes.
#include "app/enlarge.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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

namespace {

// `row`'s bytes added to `sum`, n of each: kept apart so that it is compiled as vector code.
template <typename Sum>
__attribute__((optimize("tree-vectorize"))) void AddRow(Sum* __restrict sum, const unsigned char* __restrict row,
                                                        size_t n)
{
    for (size_t i = 0; i < n; ++i)
        sum[i] = Sum(sum[i] + row[i]);
}

// One row of the reduced picture from `sum`, each source column's sums over `rows` rows.
template <typename Sum>
void AverageBoxes(const Sum* sum, const std::vector<int>& left, int width, int rows, unsigned char* dst)
{
    for (int i = 0; i < width; ++i) {
        const int from = left[size_t(i)], to = left[size_t(i) + 1];
        uint64_t r = 0, g = 0, b = 0;
        for (int x = from; x < to; ++x) {
            r += sum[size_t(x) * 3];
            g += sum[size_t(x) * 3 + 1];
            b += sum[size_t(x) * 3 + 2];
        }
        const double scale = 1.0 / (double(rows) * double(to - from));
        *dst++ = uint8_t(double(r) * scale + 0.5);
        *dst++ = uint8_t(double(g) * scale + 0.5);
        *dst++ = uint8_t(double(b) * scale + 0.5);
    }
}

} // namespace

wxImage ReduceBox(const wxImage& image, int width, int height)
{
    if (!image.IsOk() || width <= 0 || height <= 0)
        return wxImage();
    const int w = image.GetWidth(), h = image.GetHeight();
    if (image.HasAlpha() || image.HasMask() || width > w || height > h)
        return image.Scale(width, height, wxIMAGE_QUALITY_BOX_AVERAGE);
    // Box i covers source columns [i * w / width, (i + 1) * w / width), at least one.
    std::vector<int> left(size_t(width) + 1);
    for (int i = 0; i <= width; ++i)
        left[size_t(i)] = int(int64_t(i) * w / width);
    const size_t line = size_t(w) * 3;
    // Each source column's sums over the rows of one box row: the rows are read once,
    // front to back. 16 bits hold the sums of up to 257 rows, so that more go in a vector.
    const bool narrow = (h + height - 1) / height <= 257;
    std::vector<uint16_t> narrowSums(narrow ? line : 0);
    std::vector<uint32_t> wideSums(narrow ? 0 : line);
    wxImage out(width, height, false);
    const unsigned char* src = image.GetData();
    unsigned char* dst = out.GetData();
    for (int j = 0; j < height; ++j, dst += size_t(width) * 3) {
        const int top = int(int64_t(j) * h / height), bottom = int(int64_t(j + 1) * h / height);
        if (narrow) {
            std::fill(narrowSums.begin(), narrowSums.end(), uint16_t(0));
            for (int y = top; y < bottom; ++y)
                AddRow(narrowSums.data(), src + size_t(y) * line, line);
            AverageBoxes(narrowSums.data(), left, width, bottom - top, dst);
        } else {
            std::fill(wideSums.begin(), wideSums.end(), 0u);
            for (int y = top; y < bottom; ++y)
                AddRow(wideSums.data(), src + size_t(y) * line, line);
            AverageBoxes(wideSums.data(), left, width, bottom - top, dst);
        }
    }
    return out;
}
