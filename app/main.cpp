// SPDX-License-Identifier: GPL-2.0-or-later
// The program's entry point; everything else lives in the vezapp library, which the
// window's tests link as well.
#include <cstdio>
#include <cstring>

#include "app/vezarazoz.h"
#include "vezversion.h"

int main(int argc, char** argv)
{
    // Answered before the toolkit starts, so it works without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("vezarazoz " VEZ_VERSION "\n", stdout);
        return 0;
    }
    wxApp::SetInstance(new VEZarazozApp);
    return wxEntry(argc, argv);
}
