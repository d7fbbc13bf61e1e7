/*
 * Follows the check property from the root to the window it names, which must hold its own id.
 */
#include "EwmhCheck.h"

#include "x11/XProperty.h"

namespace xharness {

bool EwmhWindowManagerRuns(Display* display) {
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    auto child = x11::ReadWindow(display, DefaultRootWindow(display), check);
    return child && x11::ReadWindow(display, *child, check) == child;
}

} // namespace xharness
