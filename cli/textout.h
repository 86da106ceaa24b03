// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_CLI_TEXTOUT_H
#define VEZ_CLI_TEXTOUT_H

#include <string>

// Names come from archives nobody vouches for. These turn them into text that cannot
// break the line or tab structure of the output, nor drive the terminal.

// Appends `s` for a tab-separated text line: control characters (0x00-0x1f, 0x7f) become
// \xNN; every other byte, including bytes of 0x80 and above, is copied unchanged.
void AppendTextField(std::string& out, const char* s);

// Appends `s` as a quoted JSON string. Well-formed UTF-8 sequences are copied; a byte that
// does not belong to one is taken as a Latin-1 character (\u00NN), so the output is always
// valid JSON and valid UTF-8 whatever the name holds.
void AppendJsonString(std::string& out, const char* s);

// Appends the decimal digits of `v`.
void AppendUnsigned(std::string& out, unsigned long long v);

#endif
