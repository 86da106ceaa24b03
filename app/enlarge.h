// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_ENLARGE_H
#define VEZ_APP_ENLARGE_H

#include <wx/image.h>

// Each pixel of `image` as a k x k block of its own colour (alpha and mask kept), so
// pixel art stays sharp however far it is enlarged. `image` itself for k of 1 or less.
wxImage EnlargeWhole(const wxImage& image, int k);

// `image` reduced to `width` x `height`, each pixel the average of the box of pixels it
// covers: of a large picture fitted into a window, in one pass over its rows. A picture
// with alpha or a mask, or one asked to grow, goes through wxImage::Scale instead.
wxImage ReduceBox(const wxImage& image, int width, int height);

#endif
