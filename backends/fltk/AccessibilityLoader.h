// The desktop's side of the accessibility module: whether to load it, and its wait once loaded.
#pragma once

struct RelaytapAccessibilityModule;

namespace fltk {

// Owned by the desktop: what it learnt of the module lives and goes with it.
class AccessibilityLoader {
public:
    AccessibilityLoader() = default;
    AccessibilityLoader(const AccessibilityLoader&) = delete;
    AccessibilityLoader& operator=(const AccessibilityLoader&) = delete;
    // Disconnects the bridge, if it was started.
    ~AccessibilityLoader() { Stop(); }

    // Reads what the environment and the desktop say, and loads the module if assistive
    // technology is on. Needs the display.
    void Start();
    // A property of the root window changed: the desktop may have just turned assistive
    // technology on. Plain X values: this header comes before the X headers, whose macros clash
    // with ours.
    void PropertyChanged(unsigned long window, unsigned long atom, int state);
    // The module's wait while it is loaded (FLTK's wait with the bridge's sources added), for
    // the desktop's loop to wait in; null otherwise.
    using WaitFunction = void (*)(double seconds);
    WaitFunction ModuleWait() const;
    void Stop();

private:
    enum class Wanted { Never, Forced, AsDesktopSays };

    static Wanted FromEnvironment();
    bool BusAnnounced() const;
    void Load();

    Wanted wanted_ = Wanted::Never;
    unsigned long busAtom_ = 0;
    void* handle_ = nullptr;
    const RelaytapAccessibilityModule* module_ = nullptr;
    bool failed_ = false;
};

} // namespace fltk
