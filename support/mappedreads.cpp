// SPDX-License-Identifier: GPL-2.0-or-later
// Turns SIGBUS from a mapped file that was shortened into a failed read of that file.
#include "support/mappedreads.h"

#include <csetjmp>
#include <csignal>
#include <mutex>

#include <pthread.h>

namespace {

thread_local sigjmp_buf* t_landing = nullptr;
struct sigaction g_before;
std::once_flag g_installed;

void onBusError(int signal, siginfo_t* info, void* context)
{
    if (sigjmp_buf* landing = t_landing) {
        t_landing = nullptr;
        // The landing leaves the signal mask as it is, so that a guarded read costs no
        // system call: only SIGBUS, blocked while this runs, is given back, or the next
        // shortened read would end the process.
        sigset_t bus;
        sigemptyset(&bus);
        sigaddset(&bus, SIGBUS);
        pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
        siglongjmp(*landing, 1);
    }
    // Not a guarded read: whatever handled the signal before decides, and by default the
    // faulting instruction, run again, ends the process as it would have.
    if (g_before.sa_flags & SA_SIGINFO) {
        if (g_before.sa_sigaction) {
            g_before.sa_sigaction(signal, info, context);
            return;
        }
    } else if (g_before.sa_handler != SIG_DFL && g_before.sa_handler != SIG_IGN) {
        g_before.sa_handler(signal);
        return;
    }
    sigaction(SIGBUS, &g_before, nullptr);
}

void install()
{
    struct sigaction sa {};
    sa.sa_sigaction = onBusError;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, &g_before);
}

} // namespace

bool GuardMappedReads(const std::function<void()>& body)
{
    std::call_once(g_installed, install);
    sigjmp_buf landing;
    sigjmp_buf* outer = t_landing;
    if (sigsetjmp(landing, 0) != 0) {
        t_landing = outer;
        return false;
    }
    t_landing = &landing;
    body();
    t_landing = outer;
    return true;
}
