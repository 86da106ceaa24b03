// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_GALLERY_THUMBDECODE_H
#define VEZ_APP_GALLERY_THUMBDECODE_H

#include <cstdint>
#include <string>

#include <wx/image.h>

class ArchiveTable;
class SharedArchives;

// Pictures bigger than this, once decoded, are not read for a thumbnail: the gallery's
// workers would otherwise hold that much each.
const uint64_t kThumbnailDecodeLimit = 64ull << 20;

// The picture fitted into a `size` x `size` square: a larger one shrunk with smoothing,
// one at most half as large enlarged by the largest whole factor with each pixel kept
// sharp, any other as it is.
wxImage FitThumbnail(const wxImage& picture, int size);

// The thumbnail of table row `index`, decoded in memory as the quick view decodes it.
// Safe on any thread while the table stays open. False with the reason, in a few words
// to show to the user, when the row holds no picture that can be shown. `archives`: the
// table's mapped files shared by the gallery's workers (each call maps its own when null).
bool DecodeThumbnail(const ArchiveTable& table, int index, int size, bool fullRange, wxImage& thumbnail,
                     std::string& reason, SharedArchives* archives = nullptr);

#endif
