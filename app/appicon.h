// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_APPICON_H
#define VEZ_APP_APPICON_H

#include <cstddef>

#include <wx/iconbndl.h>

// One rendering of the program's icon, as the PNG file installed into the icon theme.
struct EmbeddedIcon {
    int size;
    const unsigned char* png;
    size_t length;
};

// Rendered from the icon's drawing at build time, smallest first.
extern const EmbeddedIcon kEmbeddedIcons[];
extern const int kEmbeddedIconCount;

// The program's icon at every rendered size, for the window manager to pick from.
wxIconBundle AppIcons();

#endif
