// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_TESTS_GUI_PICTURE_FIXTURES_H
#define VEZ_TESTS_GUI_PICTURE_FIXTURES_H

// Pictures built in memory for the window's tests: game bitmaps and PNG files.
#include <cstdint>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/mstream.h>

#include "tests/support/vskwriter.h"

// A game bitmap of that size whose pixels all differ from their neighbours.
inline std::string GameBitmap(unsigned width, unsigned height)
{
    std::vector<unsigned char> v = MakeGameBitmap(uint16_t(width), uint16_t(height), [](unsigned r, unsigned x) {
        return uint16_t((r * 2113 + x * 37) & 0xFFFF);
    });
    return std::string(v.begin(), v.end());
}

// The bytes of `image` saved as a PNG file.
inline std::string PngBytes(const wxImage& image)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

// A PNG file of that size shaded across and down.
inline std::string Png(int width, int height)
{
    wxImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetRGB(x, y, static_cast<unsigned char>(x * 40), static_cast<unsigned char>(y * 60), 99);
    return PngBytes(image);
}

#endif
