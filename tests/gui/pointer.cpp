// SPDX-License-Identifier: GPL-2.0-or-later
// Pointer drags and key presses through X's test extension.
#include "pointer.h"

#include <chrono>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

// Every key goes down before any comes up, so the list acts as one chord; the result is false only
// when no display can be opened.
bool PressKeys(const std::vector<std::string>& keys)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    std::vector<KeyCode> codes;
    for (const std::string& k : keys)
        codes.push_back(XKeysymToKeycode(display, XStringToKeysym(k.c_str())));
    for (KeyCode c : codes)
        XTestFakeKeyEvent(display, c, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    // XSync waits until the server has taken the faked events, so closing the connection right
    // after loses none.
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

bool ClickAt(int x, int y, const std::vector<std::string>& held)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    std::vector<KeyCode> codes;
    for (const std::string& k : held)
        codes.push_back(XKeysymToKeycode(display, XStringToKeysym(k.c_str())));
    for (KeyCode c : codes)
        XTestFakeKeyEvent(display, c, True, CurrentTime);
    // The pointer is moved first so the click lands at (x, y), and the held keys stay down across
    // both the press and the release.
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

bool DragPointer(int x0, int y0, int x1, int y1)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // Each step is synced and then followed by a pause, so the window's event loop sees the press,
    // the motions and the drop apart rather than as one burst.
    auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    int screen = DefaultScreen(display);
    XTestFakeMotionEvent(display, screen, x0, y0, CurrentTime);
    XSync(display, False);
    pause(150);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    pause(150);
    const int steps = 40;
    for (int i = 1; i <= steps; ++i) {
        // Integer division: for x0 = 0 and x1 = 100, step 1 goes to 100 * 1 / 40 = 2 and step 40
        // to exactly 100.
        XTestFakeMotionEvent(display, screen, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, CurrentTime);
        XSync(display, False);
        pause(25);
    }
    // A few moves over the target, so that it has answered before the drop.
    for (int i = 0; i < 5; ++i) {
        // x runs x1, x1 + 1, x1, x1 + 1, x1, so each move changes position and the last one rests
        // on the target.
        XTestFakeMotionEvent(display, screen, x1 + (i % 2), y1, CurrentTime);
        XSync(display, False);
        pause(60);
    }
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
