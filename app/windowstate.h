// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_WINDOWSTATE_H
#define VEZ_APP_WINDOWSTATE_H

// The window's size, position and column widths, carried from one run to the next in
// the user's settings, with which widths the user chose.

#include <wx/string.h>

class wxConfigBase;
class wxFrame;
class wxTopLevelWindow;
class FileListCtrl;

// A window's place and size, kept under `group` ("/Window/"). Restoring leaves the
// window as it is, and says false, when the sizes are missing or out of range; a place
// off every screen is not taken.
bool RestoreFrameRect(wxConfigBase& config, const wxString& group, wxTopLevelWindow& frame);
void SaveFrameRect(wxConfigBase& config, const wxString& group, const wxTopLevelWindow& frame);

// Puts back what SaveWindowState stored; settings that are missing, out of range or
// off every screen leave the window as it was built. Call before the list shows rows.
void RestoreWindowState(wxConfigBase& config, wxFrame& frame, FileListCtrl& list);

// Stores the window's current geometry and column widths.
void SaveWindowState(wxConfigBase& config, const wxFrame& frame, const FileListCtrl& list);

// The user's settings: a file when `path` is given, otherwise settings that live in
// memory only, so the window runs the same whether or not they can be saved.
wxConfigBase* OpenSettings(const char* path);

#endif
