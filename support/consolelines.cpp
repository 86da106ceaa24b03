// SPDX-License-Identifier: GPL-2.0-or-later
// The core's short console lines, sent wherever the front end wants them.
#include "support/consolelines.h"

#include <atomic>
#include <cstdarg>

namespace {

// Null until set: stands for standard output, which is not a constant expression.
std::atomic<FILE*> g_target{nullptr};
std::atomic<bool> g_set{false};

} // namespace

void SetConsoleLines(FILE* target)
{
    g_target = target;
    g_set = true;
}

FILE* ConsoleLinesTarget()
{
    return g_set ? g_target.load() : stdout;
}

void ConsoleLine(const char* format, ...)
{
    FILE* out = ConsoleLinesTarget();
    if (!out)
        return;
    va_list ap;
    va_start(ap, format);
    std::vfprintf(out, format, ap);
    va_end(ap);
}
