// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_SUPPORT_CONSOLELINES_H
#define VEZ_SUPPORT_CONSOLELINES_H

#include <cstdio>

// The short diagnostic lines the core writes for whoever watches its console. They all
// pass through here, so a front end that has its own use for standard output (vesk's
// data) can send them elsewhere or turn them off, instead of redirecting the stream.

// Where the lines go: standard output at start; null turns them off.
void SetConsoleLines(FILE* target);
FILE* ConsoleLinesTarget();

// One printf-style line (the format carries its own line end). Safe from any thread.
void ConsoleLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
