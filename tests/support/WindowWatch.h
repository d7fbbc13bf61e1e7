// Top-level windows mapping and going as the X server reports them, with the moment each was
// seen. Event-driven: much cheaper than walking the window tree by title in a loop, which takes
// tens of milliseconds a look under a window manager. It also keeps a journal of what happened
// to each window's place, so that a test that finds a window elsewhere can say how it got there.
#pragma once

#include "XHarness.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    // Takes in what the server has reported so far, without waiting.
    void Poll();
    // What the server reported of the window's place, one event a line, oldest first: maps (with
    // the title), reparenting, configure events (synthetic ones marked) and frame extents.
    std::string Journal(xharness::WindowId window);
    // Every size the server reported the window at (configure events, the window manager's
    // synthetic ones too), oldest first, each change once: what a user could have seen of it.
    std::vector<xharness::Size> Sizes(xharness::WindowId window);
    // The journals of every window seen, gone ones included, each headed by its id.
    std::string Journals();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
