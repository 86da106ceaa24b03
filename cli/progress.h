// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_CLI_PROGRESS_H
#define VEZ_CLI_PROGRESS_H

// What a long run of vesk shows and hears: the progress line on standard error, and
// SIGINT and SIGTERM asking it to stop.

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace vesk {

// The progress line on standard error: entries done of total, bytes, rate. While one
// exists, Diag() takes its line away before writing a message.
class Progress {
public:
    Progress(bool enabled, int total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Advance(uint64_t bytes);
    // Takes the line away, so that a message can be written in its place.
    void Clear();
    // Clear() on the line in use, if there is one.
    static void ClearShown();

private:
    void draw(double now);

    bool enabled_;
    int total_;
    int done_ = 0;
    uint64_t bytes_ = 0;
    double start_;
    double lastDraw_ = 0;
    size_t shown_ = 0;
};

// SIGINT and SIGTERM stop a run after the rows in progress, for as long as it lasts.
// Without SA_RESTART, an output blocked in open() (a FIFO, a stalled mount) gives up.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Whether a signal has asked the run to stop.
    static bool Requested();
    // The shell's status for a process ended by the signal: 128 + its number.
    static int ExitStatus();

private:
    struct sigaction oldInt {}, oldTerm {};
};

} // namespace vesk

#endif
