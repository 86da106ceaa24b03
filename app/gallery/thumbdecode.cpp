// SPDX-License-Identifier: GPL-2.0-or-later
// One thumbnail: an entry decoded in memory, read as a picture and fitted into its cell.
#include "app/gallery/thumbdecode.h"

#include <algorithm>
#include <vector>

#include "app/enlarge.h"
#include "app/quickview/entrycontent.h"
#include "archive/batch.h"
#include "format/vskformat.h"

namespace {

// A plain 24-bit BMP, as converted game bitmaps come, read straight into an image: the
// general reader goes through a stream a few bytes at a time, which is most of a
// thumbnail's cost. False for any other kind of BMP, left to the general reader.
bool readPlainBmp(const std::vector<unsigned char>& data, wxImage& image)
{
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M' || LoadU32(&data[14]) < 40)
        return false;
    uint32_t pixels = LoadU32(&data[10]);
    int32_t width = int32_t(LoadU32(&data[18])), height = int32_t(LoadU32(&data[22]));
    unsigned bits = LoadU16(&data[28]);
    if (bits != 24 || LoadU32(&data[30]) != 0 || width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return false;
    uint64_t stride = (uint64_t(width) * 3 + 3) & ~uint64_t(3);
    if (pixels > data.size() || stride * uint64_t(height) > data.size() - pixels)
        return false;
    image.Create(width, height, false);
    unsigned char* out = image.GetData();
    for (int32_t y = 0; y < height; ++y) {
        // Bottom row first.
        const unsigned char* in = &data[pixels + stride * uint64_t(height - 1 - y)];
        for (int32_t x = 0; x < width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return true;
}

} // namespace

wxImage FitThumbnail(const wxImage& picture, int size)
{
    if (!picture.IsOk() || size <= 0)
        return wxImage();
    int w = picture.GetWidth(), h = picture.GetHeight();
    if (w <= 0 || h <= 0)
        return wxImage();
    int longest = std::max(w, h);
    if (longest > size) {
        // Each side at least one pixel, so a long thin strip still shows.
        int nw = std::max(1, int(int64_t(w) * size / longest));
        int nh = std::max(1, int(int64_t(h) * size / longest));
        return picture.Scale(nw, nh, wxIMAGE_QUALITY_HIGH);
    }
    int factor = size / longest;
    if (factor < 2)
        return picture;
    return EnlargeWhole(picture, factor);
}

bool DecodeThumbnail(const ArchiveTable& table, int index, int size, bool fullRange, wxImage& thumbnail,
                     std::string& reason)
{
    const TableRow* row = table.Row(index);
    if (!row) {
        reason = "the entry is no longer listed";
        return false;
    }
    std::vector<unsigned char> data;
    bool truncated = false;
    // The one place the gallery decodes: the same bytes as the quick view shows.
    PictureOptions colours;
    colours.fullRange = fullRange;
    Status status = DecodeToMemory(table, index, true, true, kThumbnailDecodeLimit, data, truncated, colours);
    if (!status.Ok()) {
        reason = status.Text();
        if (reason.empty())
            reason = "it cannot be decoded";
        return false;
    }
    if (truncated) {
        reason = "the picture is too large for a thumbnail";
        return false;
    }
    wxImage picture;
    if (!readPlainBmp(data, picture) && !LoadPicture(row->filename, row->type, data, picture)) {
        reason = data.empty() ? "the entry is empty" : "it cannot be read as a picture";
        return false;
    }
    data = std::vector<unsigned char>();
    thumbnail = FitThumbnail(picture, size);
    return thumbnail.IsOk();
}
