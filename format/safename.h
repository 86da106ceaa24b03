// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_FORMAT_SAFENAME_H
#define VEZ_FORMAT_SAFENAME_H

#include <string>

#include <wx/string.h>

// An entry name made fit to be the last component of a path: separators of either
// platform and control characters become '_', and an empty name, "." and ".." are
// replaced, so the file it names always lies directly in the folder it is joined to.
std::string SafeEntryName(const char* name);

// Text from an archive as UTF-8: valid UTF-8 stays as it is, anything else is read as
// Latin-1, so that no name turns into an empty string on the way to a path.
std::string ArchiveTextToUtf8(const char* text);
wxString ArchiveText(const char* text);

// The name of an archive file as the decoder receives it: each byte kept as one
// character, so that the name reaches the file system byte for byte whatever its encoding.
inline wxString ArchiveFileName(const char* bytes) { return wxString::From8BitData(bytes ? bytes : ""); }
inline std::string ArchiveFileBytes(const wxString& name) { return std::string(name.To8BitData()); }

#endif
