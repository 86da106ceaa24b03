// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ENGINE_ROWDECODE_H
#define VEZ_ENGINE_ROWDECODE_H

#include <string>

#include "engine/entrydecoder.h"
#include "format/tablerow.h"

// How a row is decoded under the options: the decoder's kind and the type it is handed.
// A compressed bitmap that is not to be decompressed is copied as it lies and handed on
// as of unknown type, so it is never converted.
struct RowDecode {
    EntryKind kind;
    Filetype type;
};
RowDecode ChooseRowDecode(const TableRow& row, bool decompress);

// The job of the entry decoder for a row under the options.
EntryJob JobForRow(const TableRow& row, bool decompress, bool convertBitmaps,
                   const PictureOptions& picture = PictureOptions());

// A name with its extension (from its last dot on, unless that dot begins the name)
// replaced by ".png", or ".png" added when it has none.
std::string PngName(const std::string& name);

// The output path of a row's entry in `folder` (UTF-8; "" for the current folder): the
// entry's name made safe, ending in ".png" when the job writes a PNG picture. False when
// the path would be too long for the platform.
bool OutputPathFor(const char* filename, const std::string& folder, std::string& path, const EntryJob& job);
bool OutputPathFor(const char* filename, const std::string& folder, std::string& path);
// Whether a path is short enough for the platform; a longer one is refused rather than
// cut, since a cut path may name a file outside the chosen folder.
bool OutputPathFits(const std::string& path);

#endif
