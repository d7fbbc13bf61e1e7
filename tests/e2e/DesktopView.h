// What the desktop (a dock, a launcher) reads of a program's windows straight from the X server:
// class, group, the startup-notification messages on the root window, the window's own pixels.
// Needs no XTEST, so it also serves under an X server that has none working (XWayland).
#pragma once

#include "XHarness.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class DesktopView {
public:
    explicit DesktopView(const std::string& display);
    ~DesktopView();
    DesktopView(const DesktopView&) = delete;
    DesktopView& operator=(const DesktopView&) = delete;

    // WM_CLASS: instance and class name; empty strings when unset.
    std::pair<std::string, std::string> Class(xharness::WindowId window);
    // WM_HINTS window_group, or 0 when the hint is absent.
    xharness::WindowId Group(xharness::WindowId window);
    // WM_CLIENT_LEADER, or 0.
    xharness::WindowId ClientLeader(xharness::WindowId window);
    // _NET_STARTUP_ID, or empty.
    std::string StartupId(xharness::WindowId window);
    // Whether the window exists and has ever been mapped by its own program (its map state is
    // not IsUnmapped).
    bool Mapped(xharness::WindowId window);
    bool Exists(xharness::WindowId window);
    // _NET_WM_NAME, else WM_NAME.
    std::string Title(xharness::WindowId window);
    // The one top-level window titled so that is mapped, if exactly one is.
    std::optional<xharness::WindowId> Find(const std::string& title);
    // Whether the window's own contents show at least three colours: something was drawn.
    bool Painted(xharness::WindowId window);
    // WM_DELETE_WINDOW, sent to the window as a window manager's close box would.
    void SendDelete(xharness::WindowId window);
    // What a pager or task bar asks of the window manager: to activate the window
    // (_NET_ACTIVE_WINDOW, source 2). Minimising is XClient::RequestMinimise.
    void RequestActivation(xharness::WindowId window);
    // Asks the window's program whether it still answers, as a window manager does
    // (_NET_WM_PING): true once it has, which it does after everything sent to it before.
    bool Ping(xharness::WindowId window,
              std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // How many times the active window (_NET_ACTIVE_WINDOW on the root) has been set since this
    // view was made. Reads everything the server has sent up to this call.
    int ActiveWindowChanges();

    // The startup-notification messages completed on the root window so far, in order. Reads
    // everything the server has sent up to this call.
    std::vector<std::string> StartupMessages();

private:
    void Drain();
    void* display_;
    unsigned long root_;
    std::map<unsigned long, std::string> partial_; // by the sending window
    std::vector<std::string> complete_;
    int activeWindowChanges_ = 0;
    long pings_ = 0;
    long pingsAnswered_ = 0;
};

// A startup-notification message: its type ("new", "change", "remove") and its keys.
struct StartupMessage {
    std::string type;
    std::map<std::string, std::string> keys;
};
// Parses the text form (values plain or in double quotes, with backslash escapes); nothing when
// it is not one.
std::optional<StartupMessage> ParseStartupMessage(const std::string& text);
