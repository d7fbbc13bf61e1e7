#include "InputFocus.h"

#include <X11/Xlib.h>

#include <map>

namespace xfocus {

namespace {

// One connection per display for the test's life: the check runs in polling loops.
Display* Connection(const std::string& name) {
    static std::map<std::string, Display*> connections;
    Display*& d = connections[name];
    if (!d) d = XOpenDisplay(name.c_str());
    return d;
}

} // namespace

bool FocusIsIn(const std::string& display, unsigned long window) {
    Display* d = Connection(display);
    if (!d) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    Window root = DefaultRootWindow(d);
    // Up from the focus window: it may be a child of the one asked about.
    while (focus != None && focus != PointerRoot && focus != root) {
        if (focus == window) return true;
        Window parent = 0, rootReturn = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, focus, &rootReturn, &parent, &children, &count)) return false;
        if (children) XFree(children);
        focus = parent;
    }
    return false;
}

} // namespace xfocus
