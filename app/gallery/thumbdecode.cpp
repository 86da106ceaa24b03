// SPDX-License-Identifier: GPL-2.0-or-later
// One thumbnail: an entry decoded in memory, read as a picture and fitted into its cell.
#include "app/gallery/thumbdecode.h"

#include <algorithm>
#include <vector>

#include "app/enlarge.h"
#include "app/quickview/entrycontent.h"
#include "engine/batch.h"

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
                     std::string& reason, SharedArchives* archives)
{
    const TableRow* row = table.Row(index);
    if (!row) {
        reason = "the entry is no longer listed";
        return false;
    }
    // The one place the gallery decodes: the same pixels as the quick view shows.
    ShownEntry entry;
    Status status = DecodeForView(table, index, kThumbnailDecodeLimit, fullRange, entry, archives);
    if (!status.Ok()) {
        reason = status.Text();
        if (reason.empty())
            reason = "it cannot be decoded";
        return false;
    }
    if (entry.truncated) {
        reason = "the picture is too large for a thumbnail";
        return false;
    }
    wxImage picture = ImageOfPixels(entry.picture);
    if (!picture.IsOk() && !LoadPicture(row->filename, row->type, entry.bytes, picture)) {
        reason = entry.bytes.empty() ? "the entry is empty" : "it cannot be read as a picture";
        return false;
    }
    entry.bytes = std::vector<unsigned char>();
    thumbnail = FitThumbnail(picture, size);
    return thumbnail.IsOk();
}
