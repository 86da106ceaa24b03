// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ARCHIVE_FRONTEND_H
#define VEZ_ARCHIVE_FRONTEND_H

#include <cstdint>

#include <wx/string.h>

// The narrow seam through which the archive manager reaches whatever front end drives it
// (the window, the command-line tool, a test). The core itself needs no display.
class VeskFrontEnd {
public:
    virtual ~VeskFrontEnd() = default;

    // Puts text into the progress field and makes it visible at once, since the
    // extraction blocks the event loop. `urgent` asks to show it even when the front
    // end throttles its repaints (the last file of a run, a failure).
    virtual void ShowProgress(const wxString& text, bool urgent) = 0;

    // A modal error box without a parent window. kind 0: OK; kind 1: OK and Cancel.
    // Returns 0 for OK, 1 for Cancel, -1 for any other answer.
    virtual int ShowErrorBox(const wxString& message, int kind) = 0;
};

#endif
