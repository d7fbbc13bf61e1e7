// The desktop's side of the accessibility module: whether to load it, and the wait it drives.
#pragma once

namespace desktop {

// Reads what the environment and the desktop say, and loads the module if assistive technology
// is on. Needs the display.
void StartAccessibility();
// A property of the root window changed: the desktop may have just turned assistive technology on.
// Plain X values: this header comes before the X headers, whose macros clash with ours.
void AccessibilityPropertyChanged(unsigned long window, unsigned long atom, int state);
// FLTK's wait, with the accessibility bridge's sources in it while the module is loaded.
void AccessibleWait(double seconds);
// Disconnects the bridge, if it was started.
void StopAccessibility();

} // namespace desktop
