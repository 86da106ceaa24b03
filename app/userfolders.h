// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_USERFOLDERS_H
#define VEZ_APP_USERFOLDERS_H

// Where the window keeps its files for the user: the viewer table and the window's
// settings in the configuration folder, the log in the state folder, after the XDG base
// directory rules. Built from the standard library alone, so the core's tests cover it
// without a display.

#include <string>

struct UserFiles {
    // The viewer table: "vezarazoz.cfg" in the current folder when one exists there,
    // otherwise in the configuration folder. Empty when that folder is unusable.
    std::string viewerConfig;
    // The window's remembered size, position and column widths; empty when the
    // configuration folder is unusable.
    std::string settings;
    // The log; empty when the state folder is unusable.
    std::string log;
    // One line for standard error naming each folder that could not be used and what
    // the program does without it; empty when every folder was usable.
    std::string problems;

    // Adds a folder or file that could not be used to `problems`.
    void NoteProblem(const std::string& path, int error, const char* consequence);
};

// The folder an XDG variable names, or `underHome` inside $HOME when the variable is
// unset, empty or relative (the rules ignore relative values). Empty when neither gives
// an absolute folder.
std::string XdgFolder(const char* variable, const char* underHome);

// Creates `path` and its missing parents (mode 0700) and checks that it can be written.
// 0, or the errno value of the step that failed.
int PrepareFolder(const std::string& path);

// Finds, and creates where needed, the folders of the files above.
UserFiles FindUserFiles();

#endif
