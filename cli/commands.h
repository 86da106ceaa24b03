// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_CLI_COMMANDS_H
#define VEZ_CLI_COMMANDS_H

// vesk's three commands over an open archive; each returns vesk's exit status.

#include "cli/options.h"
#include "cli/output.h"

class VeskManager;

namespace vesk {

int RunList(VeskManager& m, const Options& o, DataOut& data);
int RunExtract(VeskManager& m, const Options& o);
int RunTest(VeskManager& m, const Options& o, DataOut& data);

} // namespace vesk

#endif
