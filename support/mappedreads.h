// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_SUPPORT_MAPPEDREADS_H
#define VEZ_SUPPORT_MAPPEDREADS_H

#include <functional>

// Reading a mapped file that another program shortens meanwhile raises SIGBUS at the
// first page past the new end, which would end the process. Reads made inside `body`
// instead end `body` at that point and make this return false, on whichever thread
// they run. `body` must hold no lock and own nothing that only its own end would free:
// it is left in the middle. True when `body` ran to its end.
bool GuardMappedReads(const std::function<void()>& body);

#endif
