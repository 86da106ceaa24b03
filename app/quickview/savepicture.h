// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_QUICKVIEW_SAVEPICTURE_H
#define VEZ_APP_QUICKVIEW_SAVEPICTURE_H

#include <vector>

#include <wx/image.h>
#include <wx/string.h>

#include "codec/bitmap.h"

class wxFileDialog;

// Makes the name in a save dialog of PNG (first) and BMP (second) filters take the
// extension of the filter the user chooses.
void FollowFilterWithExtension(wxFileDialog& dialog);

// The format a path's extension names (".png", ".bmp", any case); otherwise `fallback`,
// with its extension added to `path`.
PictureFormat FormatForPath(wxString& path, PictureFormat fallback);

// Writes a picture the quick view shows. A BMP is the entry's decoded bytes when they are
// a BMP file already, so it is exactly what extraction writes; otherwise, and for PNG
// (lossless), the file is written from the pixels shown. False with `error` on failure.
bool WritePicture(const wxString& path, PictureFormat format, const std::vector<unsigned char>& decoded,
                  const wxImage& image, wxString& error);

#endif
