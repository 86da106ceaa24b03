// SPDX-License-Identifier: GPL-2.0-or-later
// vesk's progress line on standard error, and the signals that stop a run.
#include "cli/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// Seconds on the steady clock, which wall-clock changes never move; only differences of two
// readings are used, so its epoch does not matter.
double NowSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The Progress constructed last; ClearShown() clears it, and a destructor resets it only while it
// still points at that object.
vesk::Progress* g_shown = nullptr;

// The signal that asked the run to stop, 0 while none has.
volatile sig_atomic_t g_stopSignal = 0;

// Only stores the number, as a volatile sig_atomic_t is what a handler may write; a second signal
// replaces the first.
void OnStopSignal(int signal)
{
    g_stopSignal = signal;
}

} // namespace

namespace vesk {

Progress::Progress(bool enabled, int total) : enabled_(enabled), total_(total), start_(NowSeconds())
{
    g_shown = this;
}

Progress::~Progress()
{
    Clear();
    if (g_shown == this)
        g_shown = nullptr;
}

void Progress::Advance(uint64_t bytes)
{
    ++done_;
    bytes_ += bytes;
    if (!enabled_)
        return;
    double now = NowSeconds();
    // Redraws at most every tenth of a second, and always on the last entry so the final count
    // shows; lastDraw_ starts at 0, so the first entry draws.
    if (now - lastDraw_ >= 0.1 || done_ == total_) {
        lastDraw_ = now;
        draw(now);
    }
}

void Progress::Clear()
{
    if (!enabled_ || shown_ == 0)
        return;
    std::fprintf(stderr, "\r%*s\r", int(shown_), "");
    std::fflush(stderr);
    shown_ = 0;
    lastDraw_ = 0;   // draw again at the next entry
}

void Progress::ClearShown()
{
    if (g_shown)
        g_shown->Clear();
}

void Progress::draw(double now)
{
    double elapsed = now - start_;
    double mib = bytes_ / 1048576.0;
    char line[160];
    int n = std::snprintf(line, sizeof line, "%d/%d entries, %.1f MiB, %.1f MiB/s", done_, total_, mib,
                          elapsed > 0 ? mib / elapsed : 0.0);
    if (n < 0)
        return;
    size_t len = std::min(size_t(n), sizeof line - 1);
    // Spaces cover what a longer earlier line left: shown 40 wide and now 36 gives 4 spaces, and
    // shown_ keeps the widest.
    std::fprintf(stderr, "\r%s%*s", line, shown_ > len ? int(shown_ - len) : 0, "");
    std::fflush(stderr);
    shown_ = std::max(len, shown_);
}

StopSignals::StopSignals()
{
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &oldInt);
    sigaction(SIGTERM, &sa, &oldTerm);
}

StopSignals::~StopSignals()
{
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
}

bool StopSignals::Requested()
{
    return g_stopSignal != 0;
}

int StopSignals::ExitStatus()
{
    return 128 + int(g_stopSignal);
}

} // namespace vesk
