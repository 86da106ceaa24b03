#ifndef VEZ_ARCHIVE_EXTRACTION_H
#define VEZ_ARCHIVE_EXTRACTION_H

#include <wx/string.h>

// Results of ExtractFile beyond the decoder's own codes.
const int EXTRACT_BAD_INDEX = -8;

// Short reason for a negative result of ExtractFile, for messages and the log.
const char* ExtractResultText(int result);

// The box shown after a run over many rows in which some rows failed.
wxString FailureSummaryText(int failures);

// The OK/Cancel question for a row whose archive file is missing.
wxString MissingArchiveText(const char* veskname);

#endif
