// Reading a window's properties: Xlib's XGetWindowProperty with its out-parameters, format
// checks and XFree in one place, for the binding, the tests and the benchmarks alike.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace x11 {

// The 32-bit items of a property (CARDINAL, WINDOW, ATOM, ...), at most `max` of them. Empty when
// the window has no such property, or one of another type (`type` may be AnyPropertyType) or
// format.
std::vector<long> ReadLongs(Display* display, Window window, Atom property, Atom type, long max);

// The bytes of an 8-bit property (STRING, UTF8_STRING, ...), at most `max` of them; empty as
// above.
std::string ReadBytes(Display* display, Window window, Atom property, Atom type, long max);

// Whether the window has the property at all, of any type.
bool Exists(Display* display, Window window, Atom property);

// A property that names one window (WM_CLIENT_LEADER, _NET_SUPPORTING_WM_CHECK, ...).
std::optional<Window> ReadWindow(Display* display, Window window, Atom property);

} // namespace x11
