// SPDX-License-Identifier: GPL-2.0-or-later
// The quick view's Save as: the shown picture written as PNG or BMP.
#include "app/quickview/savepicture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <wx/ffile.h>
#include <wx/log.h>

PictureFormat FormatForPath(wxString& path, PictureFormat fallback)
{
    wxString lower = path.Lower();
    if (lower.EndsWith(".png"))
        return PictureFormat::Png;
    if (lower.EndsWith(".bmp"))
        return PictureFormat::Bmp;
    path += fallback == PictureFormat::Png ? ".png" : ".bmp";
    return fallback;
}

bool WritePicture(const wxString& path, PictureFormat format, const std::vector<unsigned char>& decoded,
                  const wxImage& image, wxString& error)
{
    wxLogNull quiet;  // the reason goes to the caller, not to a log box
    if (format == PictureFormat::Bmp && decoded.size() >= 2 && decoded[0] == 'B' && decoded[1] == 'M') {
        FILE* f = std::fopen(path.fn_str(), "wb");
        bool ok = f && std::fwrite(decoded.data(), 1, decoded.size(), f) == decoded.size();
        int saved = errno;
        if (f && std::fclose(f) != 0 && ok) {
            ok = false;
            saved = errno;
        }
        if (!ok) {
            error = wxString::Format("%s cannot be written: %s", path, wxString::FromUTF8(std::strerror(saved)));
            std::remove(path.fn_str());
        }
        return ok;
    }
    if (!image.IsOk()) {
        error = "There is no picture to save.";
        return false;
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxInitAllImageHandlers();
    if (!image.SaveFile(path, format == PictureFormat::Png ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_BMP)) {
        error = wxString::Format("%s cannot be written.", path);
        return false;
    }
    return true;
}
