// Top-level windows mapping and going as the X server reports them, with the moment each was
// seen. Event-driven: much cheaper than walking the window tree by title in a loop, which takes
// tens of milliseconds a look under a window manager.
#pragma once

#include "XHarness.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class WindowWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Mapped {
        xharness::WindowId window;
        Clock::time_point when;
    };

    explicit WindowWatch(const std::string& display);
    ~WindowWatch();
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    // The first window titled `title` mapped at or after `since` (and still mapped).
    std::optional<Mapped> WaitMapped(const std::string& title, Clock::time_point since,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits for the window to be unmapped or destroyed.
    bool WaitGone(xharness::WindowId window,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
