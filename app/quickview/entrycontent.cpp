// SPDX-License-Identifier: GPL-2.0-or-later
// What an entry holds, for the quick view: pictures, text and its encoding.
#include "app/quickview/entrycontent.h"

#include <algorithm>
#include <cstring>

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/strconv.h>

namespace {

wxString extensionOf(const char* name)
{
    // Takes the text after the last dot, in upper case: "a.tar.gz" gives "GZ". A null name or one
    // without a dot gives "".
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    return dot ? wxString::FromAscii(dot + 1).Upper() : wxString();
}

bool validUtf8(const unsigned char* p, size_t n)
{
    size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        // The lead byte gives the character's length. 0xC0 and 0xC1 are refused, because as
        // two-byte leads they only encode ASCII again.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || (len == 2 && c < 0xC2))
            return false;
        if (i + len > n) {
            // A character cut by the end of what was decoded still counts as valid.
            return n - i < 4;
        }
        for (size_t k = 1; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += len;
    }
    return true;
}

// Groups digits for the size notes: 1048576 -> "1,048,576".
wxString grouped(uint64_t v)
{
    wxString digits = wxString::Format("%llu", static_cast<unsigned long long>(v));
    wxString out;
    int n = int(digits.length());
    for (int i = 0; i < n; ++i) {
        // A comma goes before each digit whose remaining count is a multiple of three: for
        // "1048576" (7 digits), before indexes 1 and 4.
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += digits[size_t(i)];
    }
    return out;
}

} // namespace

bool IsPictureEntry(const char* name, Filetype type)
{
    static const char* const pictures[] = {"BMP", "PNG", "JPG", "JPEG", "GIF", "TGA", "PCX"};
    wxString ext = extensionOf(name);
    return type == FILETYPE_BMP || std::find(std::begin(pictures), std::end(pictures), ext) != std::end(pictures);
}

bool LoadPicture(const char* name, Filetype type, const std::vector<unsigned char>& data, wxImage& image)
{
    // One handler or none means only the built-in one is there, so the full set is added once.
    if (wxImage::GetHandlers().GetCount() <= 1)
        wxInitAllImageHandlers();
    if (data.empty() || !IsPictureEntry(name, type))
        return false;
    wxString ext = extensionOf(name);
    wxMemoryInputStream in(data.data(), data.size());
    // TGA has no signature to detect, so its handler is named; other formats are found from their
    // bytes.
    wxBitmapType kind = ext == "TGA" ? wxBITMAP_TYPE_TGA : wxBITMAP_TYPE_ANY;
    wxLogNull quiet;  // a picture that does not read falls back to another view, not to a box
    return image.LoadFile(in, kind) && image.IsOk();
}

wxImage ImageOfPixels(RgbImage& pixels)
{
    const int width = int(pixels.Width()), height = int(pixels.Height());
    // The empty case also clears `pixels`, so the caller finds it empty whichever way this
    // returns.
    if (pixels.Empty() || width <= 0 || height <= 0) {
        pixels.Clear();
        return wxImage();
    }
    // The pixels came from malloc, as wxImage frees its own.
    return wxImage(width, height, pixels.Release(), false);
}

bool IsIconEntry(const char* name, Filetype type)
{
    return type == FILETYPE_CUR || extensionOf(name) == "ICO" || extensionOf(name) == "CUR";
}

bool LooksLikeText(const unsigned char* data, size_t size)
{
    // Only the first 4096 bytes are looked at; no bytes at all count as text.
    size_t n = std::min<size_t>(size, 4096);
    if (n == 0)
        return true;
    size_t odd = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = data[i];
        if (c == 0)
            return false;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')
            ++odd;
    }
    // A stray control character does not make a text binary; a few percent do.
    return odd * 50 <= n;
}

bool IsTextEntry(const char* name, Filetype type, const unsigned char* data, size_t size)
{
    if (type == FILETYPE_TXT || type == FILETYPE_CFG || type == FILETYPE_HTM || extensionOf(name) == "INI")
        return true;
    return LooksLikeText(data, size);
}

wxString DecodeText(const unsigned char* data, size_t size)
{
    if (size == 0)
        return wxString();
    const char* p = reinterpret_cast<const char*>(data);
    // validUtf8 accepts a character cut at the end, which FromUTF8 rejects with "". Dropping 1 to
    // 3 bytes retries: a tail E2 82 fails whole, still fails with 1 byte dropped, and decodes with
    // 2 dropped.
    if (validUtf8(data, size)) {
        wxString s = wxString::FromUTF8(p, size);
        if (!s.empty())
            return s;
        // A character cut at the end: everything before it.
        for (size_t cut = 1; cut < 4 && cut < size; ++cut) {
            s = wxString::FromUTF8(p, size - cut);
            if (!s.empty())
                return s;
        }
    }
    wxCSConv cp1252(wxFONTENCODING_CP1252);
    wxString s(p, cp1252, size);
    // When Windows-1252 yields nothing, ISO-8859-1 is used instead, since it maps every byte to a
    // character.
    if (s.empty())
        s = wxString(p, wxConvISO8859_1, size);
    return s;
}

wxString HexDumpLine(const unsigned char* data, size_t size, size_t offset)
{
    // The offset is eight hex digits. An extra space after the eighth byte splits the line in two.
    // A short last line is padded with three spaces per missing byte, so the character column
    // stays aligned.
    wxString line = wxString::Format("%08zx  ", offset);
    wxString chars;
    for (size_t i = 0; i < kHexBytesPerLine; ++i) {
        if (offset + i < size) {
            unsigned char c = data[offset + i];
            line += wxString::Format("%02x ", c);
            chars += (c >= 0x20 && c < 0x7F) ? wxChar(c) : wxChar('.');
        } else {
            line += "   ";
        }
        if (i == 7)
            line += ' ';
    }
    return line + " " + chars;
}

wxString NotShownText(uint64_t total, uint64_t shown, bool moreBeyondTotal)
{
    if (shown >= total && !moreBeyondTotal)
        return wxString();
    if (moreBeyondTotal)
        return wxString::Format("Only the first %s bytes are shown; the entry holds more than %s bytes.", grouped(shown),
                                grouped(total));
    // Example: total 3,000,000 and shown 1,048,576 give "1,951,424 more bytes (of 3,000,000) are
    // not shown."
    return wxString::Format("%s more bytes (of %s) are not shown.", grouped(total - shown), grouped(total));
}
