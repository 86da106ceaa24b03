// SPDX-License-Identifier: GPL-2.0-or-later
// The one way the window writes a size.
#include "app/sizetext.h"

wxString SizeText(uint64_t bytes)
{
    if (bytes < 1024)
        return bytes == 1 ? wxString("1 byte") : wxString::Format("%llu bytes", (unsigned long long)bytes);
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes) / 1024.0;
    size_t unit = 0;
    // 1023.96 KiB would read "1024.0 KiB": the next unit takes it.
    while (value >= 1023.95 && unit + 1 < sizeof units / sizeof units[0]) {
        value /= 1024.0;
        ++unit;
    }
    return wxString::Format("%.1f %s", value, units[unit]);
}
