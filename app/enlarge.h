// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_ENLARGE_H
#define VEZ_APP_ENLARGE_H

#include <wx/image.h>

// Each pixel of `image` as a k x k block of its own colour (alpha and mask kept), so
// pixel art stays sharp however far it is enlarged. `image` itself for k of 1 or less.
wxImage EnlargeWhole(const wxImage& image, int k);

#endif
