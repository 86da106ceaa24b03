// SPDX-License-Identifier: GPL-2.0-or-later
// Closing the real window through X, as a user's close box does.
#include "window_close.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>

namespace {

// Calls `act` for every shown top-level window of process `pid`; the number of them.
template <typename Act>
int ForShownWindowsOf(Display* display, pid_t pid, Act act)
{
    // With only_if_exists set, this returns None when no client has ever set the property, and
    // then no window is searched and 0 comes back.
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    Window root = DefaultRootWindow(display), rootReturn, parent;
    Window* children = nullptr;
    unsigned count = 0;
    int found = 0;
    // Only the root's direct children are checked, and only while the property name exists.
    if (pidAtom != None && XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* value = nullptr;
            // The PID must be exactly one 32-bit CARDINAL. Xlib hands format-32 data back as
            // longs, hence the cast to long.
            bool ours = XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                           &items, &after, &value) == Success &&
                        value && items == 1 && format == 32 && pid_t(*reinterpret_cast<long*>(value)) == pid;
            // Freed whenever Xlib returned data, whether or not the window matched.
            if (value)
                XFree(value);
            XWindowAttributes attributes;
            // Windows that are not ours, or are unmapped or unviewable, are passed over, so `act`
            // only reaches windows that are on screen.
            if (!ours || !XGetWindowAttributes(display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            act(children[i]);
            ++found;
        }
        // The child list exists only when XQueryTree succeeded, so it is freed inside this branch.
        XFree(children);
    }
    return found;
}

} // namespace

bool CloseWindowsOf(pid_t pid)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // Each window gets a WM_PROTOCOLS client message with WM_DELETE_WINDOW in its first long,
    // which is what a close box sends.
    int closed = ForShownWindowsOf(display, pid, [&](Window window) {
            XEvent event = {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = long(deleteWindow);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, window, False, NoEventMask, &event);
    });
    // Closing the display flushes the queued events to the server.
    XCloseDisplay(display);
    return closed > 0;
}

bool PressCtrlKeyIn(pid_t pid, char letter)
{
    return PressKeysIn(pid, {"Control_L", std::string(1, letter)});
}

bool PressKeysIn(pid_t pid, const std::vector<std::string>& keys)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // With several shown windows, the last one handled keeps the focus.
    int focused = ForShownWindowsOf(display, pid, [&](Window window) {
        XRaiseWindow(display, window);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    });
    if (focused > 0) {
        // Through the keyboard itself: toolkits may pass over key events sent by clients.
        XSync(display, False);
        for (const std::string& key : keys)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(key.c_str())), True, CurrentTime);
        // Keys are released in reverse order, so Ctrl is still held when the letter goes up.
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(key->c_str())), False, CurrentTime);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return focused > 0;
}
