// SPDX-License-Identifier: GPL-2.0-or-later
// What becomes of one row: how it is decoded and where its output goes.
#include "engine/rowdecode.h"

#include <climits>

#include "format/safename.h"

RowDecode ChooseRowDecode(const TableRow& row, bool decompress)
{
    if (row.compression == COMPRESSION_LZO && decompress)
        return {EntryKind::Lzo, row.type};
    if (row.compression == COMPRESSION_ZLIB && decompress)
        return {EntryKind::Zlib, row.type};
    if ((row.compression == COMPRESSION_LZO || row.compression == COMPRESSION_ZLIB) && row.type == FILETYPE_BMP)
        return {EntryKind::Stored, FILETYPE_UNKNOWN};
    return {EntryKind::Stored, row.type};
}

EntryJob JobForRow(const TableRow& row, bool decompress, bool convertBitmaps)
{
    RowDecode how = ChooseRowDecode(row, decompress);
    EntryJob job;
    job.kind = how.kind;
    job.offset = row.offset;
    job.size = row.size;
    job.convertBitmap = how.type == FILETYPE_BMP && convertBitmaps;
    return job;
}

bool OutputPathFits(const std::string& path)
{
    return path.size() <= size_t(PATH_MAX - 1);
}

bool OutputPathFor(const char* filename, const std::string& folder, std::string& path)
{
    std::string name = SafeEntryName(filename);
    path = folder.empty() ? name : folder + '/' + name;
    return OutputPathFits(path);
}
