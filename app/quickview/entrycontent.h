// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_QUICKVIEW_ENTRYCONTENT_H
#define VEZ_APP_QUICKVIEW_ENTRYCONTENT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include <wx/image.h>
#include <wx/string.h>

#include "codec/bitmap.h"
#include "format/filetypes.h"

// How the quick view shows an entry's decoded bytes.
enum class ContentKind { Picture, Text, Hex, Html, Icons, Sound };

// Bounds of what the quick view holds and shows.
const uint64_t kQuickViewDecodeLimit = 256ull << 20;  // decoded bytes kept of one entry
const size_t kQuickViewHexLimit = 1u << 20;           // bytes shown as a hex dump
const size_t kQuickViewTextLimit = 8u << 20;          // bytes shown as text
const size_t kHexBytesPerLine = 16;

// Whether the entry is one the views show as a picture: a game bitmap, or a file named
// as a picture format wxWidgets reads.
bool IsPictureEntry(const char* name, Filetype type);

// The picture in `data`, read by wxWidgets' image handlers; false when none reads it.
// `name` chooses the handler for formats without a signature (TGA).
bool LoadPicture(const char* name, Filetype type, const std::vector<unsigned char>& data, wxImage& image);

// The window's image of a decoded game bitmap's pixels, which it takes over without a
// copy (`pixels` is empty afterwards); not IsOk() for a picture of no pixels.
wxImage ImageOfPixels(RgbImage& pixels);

// True for icon and cursor entries (CUR, ICO), shown as their pictures.
bool IsIconEntry(const char* name, Filetype type);

// True for entries shown as text whatever their bytes (TXT, CFG, HTM, INI), and for any
// entry whose first bytes look like text (DOC only then).
bool IsTextEntry(const char* name, Filetype type, const unsigned char* data, size_t size);
bool LooksLikeText(const unsigned char* data, size_t size);

// UTF-8 when the bytes are valid UTF-8, otherwise Windows-1252.
wxString DecodeText(const unsigned char* data, size_t size);

// One line of the hex dump: offset, sixteen bytes in hex, and the bytes as characters.
wxString HexDumpLine(const unsigned char* data, size_t size, size_t offset);

// "1,048,576 more bytes are not shown." style note; "" when nothing is left out.
// `known` is false when the entry was cut at the decode limit and its size is larger still.
wxString NotShownText(uint64_t total, uint64_t shown, bool moreBeyondTotal);

#endif
