#ifndef VEZ_ARCHIVE_SAFENAME_H
#define VEZ_ARCHIVE_SAFENAME_H

#include <string>

// An entry name made fit to be the last component of a path: separators of either
// platform become '_', and an empty name, "." and ".." are replaced, so the file it
// names always lies directly in the folder it is joined to.
std::string SafeEntryName(const char* name);

#endif
