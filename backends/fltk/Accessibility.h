// The accessibility module: a shared object loaded only when assistive technology is on, so that
// GLib, ATK and the AT-SPI bridge cost a program nothing otherwise. This is its entry point,
// shared by the module and the desktop that loads it.
#pragma once

extern "C" {

struct RelaytapAccessibilityModule {
    // Bumped whenever this struct or what the module expects of the program changes.
    int version;
    // Sets up ATK, installs the toolkit observer and connects the bridge; false if that failed
    // (then nothing stays installed).
    bool (*start)();
    // Waits up to `seconds` for X events, FLTK's own sources and the bridge's, then dispatches
    // what came. Blocks when nothing happens.
    void (*wait)(double seconds);
    // Disconnects the bridge and removes the observer.
    void (*stop)();
};

inline constexpr int kRelaytapAccessibilityVersion = 1;
inline constexpr const char* kRelaytapAccessibilityEntry = "relaytap_accessibility_module";

using RelaytapAccessibilityEntry = const RelaytapAccessibilityModule* (*)();
}
