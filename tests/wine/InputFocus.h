// Where the X server's keyboard focus is: what a key typed now would go to. The window manager's
// _NET_ACTIVE_WINDOW can run ahead of it (it announces a window before that window, asked to
// take the focus, has taken it), so a test waits for this before it types.
#pragma once

#include <string>

namespace xfocus {

// True when the focus is on `window` or a window inside it.
bool FocusIsIn(const std::string& display, unsigned long window);

} // namespace xfocus
