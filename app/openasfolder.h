// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_OPENASFOLDER_H
#define VEZ_APP_OPENASFOLDER_H

#include <functional>

#include <wx/string.h>

class VEZarazozFrame;

const int ID_OPEN_AS_FOLDER = 260;

// File > Open as folder: the open archive mounted by `vesk mount` in a private folder
// and shown in the file manager; every such folder is unmounted when the window goes.
void AddOpenAsFolder(VEZarazozFrame* frame);

namespace openasfolder {
// The vesk program; empty: the one beside this program (or in the build tree's cli
// folder), else the one on PATH.
extern wxString veskProgram;
// The FUSE device whose absence says that nothing can be mounted.
extern wxString fuseDevice;
// Shows a mounted folder; xdg-open when unset.
extern std::function<void(const wxString& folder)> showFolder;
// Unmounts every folder mounted so far and removes it.
void UnmountAll();
} // namespace openasfolder

#endif
