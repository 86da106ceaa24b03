// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_SIZETEXT_H
#define VEZ_APP_SIZETEXT_H

#include <cstdint>

#include <wx/string.h>

// A size as the window writes every size: bytes up to 1023, then KiB, MiB, GiB and TiB
// (powers of 1024, as the command-line tool counts) with one decimal: "1 byte",
// "1023 bytes", "1.5 KiB", "12.3 MiB".
wxString SizeText(uint64_t bytes);

#endif
