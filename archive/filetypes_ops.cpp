// SPDX-License-Identifier: GPL-2.0-or-later
// The manager's file type operations, over the format's mapping of names to types.
#include <cstring>

#include "archive/veskmanager.h"


Filetype VeskManager::determineFileType(const char* name) const
{
    return FiletypeOfName(name);
}

Filetype VeskManager::ExtToFiletype(const char* ext) const
{
    return FiletypeOfExtension(ext);
}

void VeskManager::FiletypeToExt(Filetype type, char* out) const
{
    const char* key = FiletypeKey(type);
    if (!out || !key)
        return;
    std::memcpy(out, key, 3);
}
