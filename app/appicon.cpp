// SPDX-License-Identifier: GPL-2.0-or-later
// The window's icon: the same artwork the desktop shows in its menus.
#include "app/appicon.h"

#include <wx/image.h>
#include <wx/mstream.h>

wxIconBundle AppIcons()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxIconBundle bundle;
    for (int i = 0; i < kEmbeddedIconCount; ++i) {
        wxMemoryInputStream in(kEmbeddedIcons[i].png, kEmbeddedIcons[i].length);
        wxImage image(in, wxBITMAP_TYPE_PNG);
        if (!image.IsOk())
            continue;
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(image));
        bundle.AddIcon(icon);
    }
    return bundle;
}
