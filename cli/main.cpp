// SPDX-License-Identifier: GPL-2.0-or-later
// vesk's entry point.
#include "cli/vesktool.h"

int main(int argc, char** argv)
{
    return VeskMain(argc, argv);
}
