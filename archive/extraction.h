// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ARCHIVE_EXTRACTION_H
#define VEZ_ARCHIVE_EXTRACTION_H

#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

#include "decode/decompressor.h"
#include "engine/entrydecoder.h"
#include "engine/rowdecode.h"
#include "engine/status.h"
#include "format/filetypes.h"

// Results of ExtractFile beyond the decoder's own codes.
const int EXTRACT_BAD_INDEX = -8;

// The integer result the driver and the decoder give for an engine status.
int ResultOf(const Status& status);

// Short reason for a negative result of ExtractFile, for messages and the log.
const char* ExtractResultText(int result);

// The box shown after a run over many rows in which some rows failed; `first`, when
// given, is "NAME: reason" of the first of them.
wxString FailureSummaryText(int failures, const std::string& first = std::string());

// The box after a run that stopped by itself for `reason`, with the failures it had.
wxString StoppedRunText(const std::string& reason, int failures);

// The OK/Cancel question for a row whose archive file is missing.
wxString MissingArchiveText(const char* veskname);

#endif
