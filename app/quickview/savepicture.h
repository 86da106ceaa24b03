// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_QUICKVIEW_SAVEPICTURE_H
#define VEZ_APP_QUICKVIEW_SAVEPICTURE_H

#include <wx/image.h>
#include <wx/string.h>

#include "codec/bitmap.h"

class ArchiveGuard;
class wxFileDialog;

// Makes the name in a save dialog of PNG (first) and BMP (second) filters take the
// extension of the filter the user chooses.
void FollowFilterWithExtension(wxFileDialog& dialog);

// The format a path's extension names (".png", ".bmp", any case); otherwise `fallback`,
// with its extension added to `path`.
PictureFormat FormatForPath(wxString& path, PictureFormat fallback);

// Writes a picture the quick view shows, from its pixels: by this program's own writers
// when it is plain RGB, as a game bitmap always is, so that the file is byte for byte the
// one extraction writes; through wxWidgets when it has transparency to keep. False with
// `error` on failure, when nothing is left behind. A file that `guard` protects (an open
// archive) is not touched.
bool WritePicture(const wxString& path, PictureFormat format, const wxImage& image, const ArchiveGuard* guard,
                  wxString& error);

#endif
