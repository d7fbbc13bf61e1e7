// Whether an EWMH window manager runs on a display: the harness's own view of it, and the
// client's, decide by it how a window manager will answer.
#pragma once

#include <X11/Xlib.h>

namespace xharness {

// The root window's _NET_SUPPORTING_WM_CHECK names a window that names itself the same way, as a
// running EWMH window manager keeps it (a stale one left by a window manager that has gone does
// not name itself).
bool EwmhWindowManagerRuns(Display* display);

} // namespace xharness
