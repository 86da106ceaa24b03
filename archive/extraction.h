#ifndef VEZ_ARCHIVE_EXTRACTION_H
#define VEZ_ARCHIVE_EXTRACTION_H

#include <string>

#include <wx/string.h>

#include "archive/filetypes.h"
#include "decode/entrydecoder.h"

struct FileList;

// Results of ExtractFile beyond the decoder's own codes.
const int EXTRACT_BAD_INDEX = -8;

// Short reason for a negative result of ExtractFile, for messages and the log.
const char* ExtractResultText(int result);

// The box shown after a run over many rows in which some rows failed.
wxString FailureSummaryText(int failures);

// The OK/Cancel question for a row whose archive file is missing.
wxString MissingArchiveText(const char* veskname);

// How a row is decoded under the options: the decoder's kind and the type it is handed.
// A compressed bitmap that is not to be decompressed is copied as it lies and handed on
// as of unknown type, so it is never converted.
struct RowDecode {
    EntryKind kind;
    Filetype type;
};
RowDecode ChooseRowDecode(const FileList& row, bool decompress);

// The job of the entry decoder for a row under the options.
EntryJob JobForRow(const FileList& row, bool decompress, bool convertBitmaps);

// The output path of a row's entry in `folder` (UTF-8; "" for the current folder): the
// entry's name made safe. False when the path would be too long for the platform.
bool OutputPathFor(const char* filename, const std::string& folder, std::string& path);

#endif
