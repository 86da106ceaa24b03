// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_DIALOGFOLDERS_H
#define VEZ_APP_DIALOGFOLDERS_H

#include <wx/string.h>

// Each file dialog starts in the folder last used with it, kept in the user's settings
// from one run to the next. `dialog` names the dialog ("Open", "SavePicture", ...).

// The folder to start `dialog` in; "" (the working folder) before its first use or when
// that folder has gone.
wxString LastDialogFolder(const char* dialog);

// Remembers the folder of `chosenPath`, the file just chosen in `dialog`.
void RememberDialogFolder(const char* dialog, const wxString& chosenPath);

#endif
