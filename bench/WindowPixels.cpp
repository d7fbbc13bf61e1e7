/*
 * Samples the colours a window shows and polls the root window for a window manager, both over one
 * Xlib connection that the constructor opens and the destructor closes. A window that vanishes
 * midway yields 0 colours, not an exit.
 */
#include "WindowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>
#include <stdexcept>
#include <thread>

namespace {
// Windows go while we look at them.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}
} // namespace

WindowPixels::WindowPixels(const std::string& display) {
    // Process-wide, not per connection; Xlib's default handler would end the program on the first
    // BadWindow.
    XSetErrorHandler(&IgnoreXError);
    display_ = XOpenDisplay(display.c_str());
    if (!display_) throw std::runtime_error("cannot connect to " + display);
}

WindowPixels::~WindowPixels() {
    XCloseDisplay(static_cast<Display*>(display_));
}

int WindowPixels::Colours(unsigned long window, int x, int y, int width, int height, int enough) {
    auto* d = static_cast<Display*>(display_);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a) || a.map_state != IsViewable) return 0;
    XImage* image = XGetImage(d, window, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return 0;
    std::set<unsigned long> colours;
    // The limit is tested between rows, so a begun row is finished: with enough at 3, a first row
    // of five colours returns 5.
    for (int row = 0; row < height && static_cast<int>(colours.size()) < enough; ++row)
        for (int column = 0; column < width; ++column)
            colours.insert(XGetPixel(image, column, row) & 0xFFFFFF);
    XDestroyImage(image);
    return static_cast<int>(colours.size());
}

bool WindowPixels::WaitForWindowManager(std::chrono::milliseconds timeout) {
    auto* d = static_cast<Display*>(display_);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        XWindowAttributes a;
        // all_event_masks joins every client's selections, so another client's redirect shows
        // here.
        if (XGetWindowAttributes(d, DefaultRootWindow(d), &a) &&
            (a.all_event_masks & SubstructureRedirectMask))
            return true;
        // Checked after the look, so a zero timeout still looks once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
