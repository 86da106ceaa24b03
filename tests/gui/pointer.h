// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_TESTS_GUI_POINTER_H
#define VEZ_TESTS_GUI_POINTER_H

#include <string>
#include <vector>

// Input through X's test extension, as a user's mouse and keyboard give it. Kept apart
// from the tests because Xlib's macros clash with the names of wxWidgets and gtest.

// Presses the keys named by their X key names ("Shift_L", "F10", "Menu") in order, then
// lets them go in the opposite order, to whichever window has the keyboard.
bool PressKeys(const std::vector<std::string>& keys);

// Moves the pointer to (x, y) on the screen and clicks the left button there, with the
// keys named in `held` ("Shift_L") held down meanwhile.
bool ClickAt(int x, int y, const std::vector<std::string>& held = {});

// Moves the pointer to (x0, y0) on the screen, holds the left button, moves in small
// steps to (x1, y1) and lets go there: a drag as a hand makes it. Blocks until done;
// meant for a thread of its own while the window's event loop runs.
bool DragPointer(int x0, int y0, int x1, int y1);

#endif
