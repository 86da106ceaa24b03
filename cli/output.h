// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_CLI_OUTPUT_H
#define VEZ_CLI_OUTPUT_H

// Where vesk writes: data on standard output, messages on standard error.

#include <cstddef>
#include <string>

namespace vesk {

// Data goes to standard output, fully buffered. The core's own console lines are switched
// off, or sent to standard error with --verbose, so nothing else reaches it.
class DataOut {
public:
    bool Open(bool verbose);
    void Write(const std::string& s);
    // Writes `s` when it has grown large, keeping its capacity.
    void Spill(std::string& s, size_t threshold = 1 << 20)
    {
        if (s.size() >= threshold) {
            Write(s);
            s.clear();
        }
    }
    bool Finish();
};

// A diagnostic line on standard error, "vesk: " first, in place of the progress line
// while one is shown; names in it are escaped.
void Diag(const std::string& text);

// `s` with control characters written as \xNN, for a message or a text field.
std::string Escaped(const char* s);

} // namespace vesk

#endif
