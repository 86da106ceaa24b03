// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_CLI_SELECTION_H
#define VEZ_CLI_SELECTION_H

// The rows vesk extract takes.

#include <vector>

#include "cli/options.h"

class VeskManager;

namespace vesk {

// In table order, the rows whose names match one of o.patterns (shell wildcards, letter
// case counted unless o.ignoreCase) or whose type is one of o.types; every row when
// neither is given. A pattern that matches no row is reported on standard error.
std::vector<int> SelectRows(const VeskManager& m, const Options& o);

} // namespace vesk

#endif
