// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_TESTS_GUI_WINDOW_CLOSE_H
#define VEZ_TESTS_GUI_WINDOW_CLOSE_H

#include <string>
#include <vector>

#include <sys/types.h>

// Asks every shown top-level window of process `pid` to close, as a window manager's
// close button does. False when the process has no such window. Kept apart from the
// tests because Xlib's macros clash with the names of wxWidgets and gtest.
bool CloseWindowsOf(pid_t pid);

// Gives the keyboard to the shown top-level window of process `pid` and presses Ctrl
// and the lower-case `letter` on it. False when the process has no such window.
bool PressCtrlKeyIn(pid_t pid, char letter);

// The same for any keys, named by their X key names ("Control_L", "Shift_L", "o", "Down"):
// pressed in order, let go in the opposite order.
bool PressKeysIn(pid_t pid, const std::vector<std::string>& keys);

#endif
