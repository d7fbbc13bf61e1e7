// The private X server a test starts: Xvfb on a free display number, and optionally a window
// manager on it, both stopped when the server is destroyed and dying with this process if it dies
// first. The user's view of it is XClient.h.
#pragma once

#include "Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace xharness {

struct ServerOptions {
    int width = 1920;
    int height = 1200;
    int depth = 24;
    // The server's own figure (-dpi); kept at 96 so that only the Xft.dpi resource scales.
    int dpi = 96;
    // Published as the Xft.dpi resource, what desktops set for scaling; none when empty.
    std::optional<int> xftDpi;
    // Start a window manager and wait until it manages windows: `wm`, or the one named by the
    // environment's RELAYTAP_TEST_WM when set (how the tests run under each of them).
    bool windowManager = false;
    // A name from the table in WindowManagers.cpp: openbox, fluxbox, xfwm4, metacity, mutter,
    // kwin, i3, twm, lateframe.
    std::string wm = "openbox";
    // Monitors to declare on the screen (RandR), left to right; none: the screen is one.
    std::vector<Rect> monitors;
};

// The window manager the tests of this process run under: RELAYTAP_TEST_WM, else openbox.
std::string TestWindowManager();

class WindowManagerProcess;

class XServer {
public:
    explicit XServer(const ServerOptions& options = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", for DISPLAY.
    const std::string& DisplayName() const { return display_; }
    bool HasWindowManager() const { return wm_ != nullptr; }
    // The window manager's name, or empty.
    const std::string& WindowManager() const;
    // The last `lines` lines of what the window manager wrote (i3 verbosely), for a failure.
    std::string WindowManagerLog(int lines = 80) const;

private:
    void Stop();
    std::string display_;
    pid_t xvfb_ = -1;
    std::unique_ptr<WindowManagerProcess> wm_;
};

} // namespace xharness
