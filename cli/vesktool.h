// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_CLI_VESKTOOL_H
#define VEZ_CLI_VESKTOOL_H

// Exit statuses of vesk.
const int VESK_EXIT_OK = 0;        // every selected row succeeded
const int VESK_EXIT_FAILURES = 1;  // some rows failed
const int VESK_EXIT_USAGE = 2;     // bad command line, or the archive cannot be opened or is not valid

// The whole command-line tool; main() only hands over its arguments.
int VeskMain(int argc, char** argv);

#endif
