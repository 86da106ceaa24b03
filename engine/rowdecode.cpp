// SPDX-License-Identifier: GPL-2.0-or-later
// What becomes of one row: how it is decoded and where its output goes.
#include "engine/rowdecode.h"

#include <climits>

#include "format/safename.h"

RowDecode ChooseRowDecode(const TableRow& row, bool decompress)
{
    // Decompression, when asked for, comes first and keeps the row's type.
    if (row.compression == COMPRESSION_LZO && decompress)
        return {EntryKind::Lzo, row.type};
    if (row.compression == COMPRESSION_ZLIB && decompress)
        return {EntryKind::Zlib, row.type};
    // An LZO or zlib bitmap copied as packed becomes of unknown type; other compressed rows keep
    // their type and are copied too.
    if ((row.compression == COMPRESSION_LZO || row.compression == COMPRESSION_ZLIB) && row.type == FILETYPE_BMP)
        return {EntryKind::Stored, FILETYPE_UNKNOWN};
    return {EntryKind::Stored, row.type};
}

EntryJob JobForRow(const TableRow& row, bool decompress, bool convertBitmaps, const PictureOptions& picture)
{
    RowDecode how = ChooseRowDecode(row, decompress);
    EntryJob job;
    job.kind = how.kind;
    job.offset = row.offset;
    job.size = row.size;
    // Conversion needs both the option and a BMP type as ChooseRowDecode hands it on.
    job.convertBitmap = how.type == FILETYPE_BMP && convertBitmaps;
    job.picture = picture;
    return job;
}

bool OutputPathFits(const std::string& path)
{
    // PATH_MAX counts the terminating zero, so a path may have at most PATH_MAX - 1 bytes.
    return path.size() <= size_t(PATH_MAX - 1);
}

std::string PngName(const std::string& name)
{
    // "a.b.bmp" gives "a.b.png"; "readme" and ".hidden", whose only dot starts the name, get
    // ".png" added.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name + ".png";
    return name.substr(0, dot) + ".png";
}

bool OutputPathFor(const char* filename, const std::string& folder, std::string& path, const EntryJob& job)
{
    std::string name = SafeEntryName(filename);
    if (job.convertBitmap && job.picture.format == PictureFormat::Png)
        name = PngName(name);
    path = folder.empty() ? name : folder + '/' + name;
    return OutputPathFits(path);
}

bool OutputPathFor(const char* filename, const std::string& folder, std::string& path)
{
    return OutputPathFor(filename, folder, path, EntryJob());
}
