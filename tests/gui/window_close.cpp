#include "window_close.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

bool CloseWindowsOf(pid_t pid)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Window root = DefaultRootWindow(display), rootReturn, parent;
    Window* children = nullptr;
    unsigned count = 0;
    int closed = 0;
    if (pidAtom != None && XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* value = nullptr;
            bool ours = XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                           &items, &after, &value) == Success &&
                        value && items == 1 && format == 32 && pid_t(*reinterpret_cast<long*>(value)) == pid;
            if (value)
                XFree(value);
            XWindowAttributes attributes;
            if (!ours || !XGetWindowAttributes(display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            XEvent event = {};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[i];
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = long(deleteWindow);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, children[i], False, NoEventMask, &event);
            ++closed;
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return closed > 0;
}
