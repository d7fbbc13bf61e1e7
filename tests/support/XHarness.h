// A private X server for tests, and a user's view of it: windows found by title, their frames,
// the active window, input synthesised at the server (XTEST), close requests and pixels.
// It talks to the server only, so it serves a program in this process and one in another alike.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace xharness {

using namespace std::chrono_literals;

// An X window id (kept free of Xlib's headers, whose macros clash with everything).
using WindowId = unsigned long;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct Extents {
    int left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const Extents&) const = default;
};

std::string ToString(const Rect& r);
inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << ToString(r);
}
inline std::ostream& operator<<(std::ostream& out, const Extents& e) {
    return out << "{left " << e.left << ", right " << e.right << ", top " << e.top << ", bottom "
               << e.bottom << "}";
}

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
    // openbox, fluxbox, xfwm4, metacity (on a private session bus), i3, twm.
    std::string wm = "openbox";
    // Monitors to declare on the screen (RandR), left to right; none: the screen is one.
    std::vector<Rect> monitors;
};

// The window manager the tests of this process run under: RELAYTAP_TEST_WM, else openbox.
std::string TestWindowManager();

// Xvfb on a free display number (-displayfd), and optionally a window manager on it. Both stop
// when the server is destroyed, and die with this process if it dies first.
class XServer {
public:
    explicit XServer(const ServerOptions& options = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", for DISPLAY.
    const std::string& DisplayName() const { return display_; }
    bool HasWindowManager() const { return wm_ > 0; }
    // The window manager's name, or empty.
    const std::string& WindowManager() const { return wmName_; }
    // The last `lines` lines of what the window manager wrote (i3 verbosely), for a failure.
    std::string WindowManagerLog(int lines = 80) const;

private:
    void StartWindowManager(const std::string& name, void* display);
    void Stop();
    std::string display_;
    std::string wmName_;
    std::string home_; // the window manager's own HOME, so that no user's settings change it
    pid_t xvfb_ = -1;
    pid_t wm_ = -1;
    pid_t bus_ = -1;
};

// weston's headless backend with XWayland: an X server with no XTEST, whose window manager is
// weston's own. The X server starts when the first client connects.
class WestonServer {
public:
    WestonServer();
    ~WestonServer();
    WestonServer(const WestonServer&) = delete;
    WestonServer& operator=(const WestonServer&) = delete;
    const std::string& DisplayName() const { return display_; }

private:
    std::string display_;
    std::string runtime_;
    pid_t weston_ = -1;
};

enum Modifier : unsigned { kNone = 0, kShift = 1, kControl = 2, kAlt = 4 };

// A connection to the server, seeing it as a user does. Not for sharing between threads: each
// thread that drives the screen opens its own.
class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // Top-level client windows (inside any frame) whose title (_NET_WM_NAME or WM_NAME) is
    // exactly `title`; only viewable ones unless `includeUnmapped`.
    std::vector<WindowId> FindWindows(const std::string& title, bool includeUnmapped = false);
    // The one viewable window of that title; nothing if there is none (or several).
    std::optional<WindowId> FindWindow(const std::string& title);
    // Waits for FindWindow to succeed; `pump` runs between looks (an in-process test passes its
    // own event dispatch).
    std::optional<WindowId> WaitForWindow(const std::string& title,
                                          std::chrono::milliseconds timeout = 10s,
                                          const std::function<void()>& pump = {});
    // Waits until the one viewable window of that title is also the active one: only then do
    // keys reach it.
    std::optional<WindowId> WaitForActiveWindow(const std::string& title,
                                                std::chrono::milliseconds timeout = 10s,
                                                const std::function<void()>& pump = {});

    // Waits until `area` of the window's client area shows at least three colours: a control
    // has been painted there. A window is mapped well before it is painted on a cold machine,
    // and may be moved meanwhile: its place is read again at each look.
    bool WaitUntilPainted(WindowId window, const Rect& area,
                          std::chrono::milliseconds timeout = 60s);

    std::string Title(WindowId window);
    bool Viewable(WindowId window);
    // The window's own area in root coordinates.
    Rect ClientGeometry(WindowId window);
    // _NET_FRAME_EXTENTS, or zeros when the window manager set none.
    Extents FrameExtents(WindowId window);
    // Whether the window manager has set _NET_FRAME_EXTENTS on the window.
    bool FrameTold(WindowId window);
    // Waits until the window has settled where `placed` says of its outer frame: the window
    // manager has told the frame (one that knows no EWMH tells none, and no window manager
    // leaves the window as the frame) and the frame is placed so. True if it did in time.
    bool WaitUntilSettled(WindowId window, const std::function<bool(const Rect&)>& placed,
                          std::chrono::milliseconds timeout = 60s);
    // The frame as the user sees it: the client area grown by the frame extents.
    Rect OuterFrame(WindowId window);
    // The window manager's _NET_ACTIVE_WINDOW (a client window), or 0.
    WindowId ActiveWindow();
    // The window that has the keyboard (X input focus), or 0: the window manager gives it
    // about when it sets the active window, in an order of its own.
    WindowId KeyboardFocus();
    // WM_TRANSIENT_FOR, or 0.
    WindowId TransientFor(WindowId window);
    // Whether the window carries an icon for the window manager (_NET_WM_ICON).
    bool HasIcon(WindowId window);
    // The _NET_WM_STATE atoms' names, such as "_NET_WM_STATE_MAXIMIZED_VERT".
    std::vector<std::string> WindowStates(WindowId window);
    // The _NET_WM_WINDOW_TYPE atoms' names, such as "_NET_WM_WINDOW_TYPE_DIALOG".
    std::vector<std::string> WindowTypes(WindowId window);
    // What the window manager offers for the window (_NET_WM_ALLOWED_ACTIONS), by atom name.
    std::vector<std::string> AllowedActions(WindowId window);
    // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status; empty when unset.
    std::vector<long> MotifHints(WindowId window);
    // The window manager's managed windows from bottom to top (_NET_CLIENT_LIST_STACKING).
    std::vector<WindowId> StackingOrder();
    // The WM_NORMAL_HINTS minimum and maximum size (zeros when unset).
    Rect MinMaxSize(WindowId window);

    int ScreenWidth();
    int ScreenHeight();

    void MoveTo(int x, int y);
    void ButtonDown(int button = 1);
    void ButtonUp(int button = 1);
    void Click(int x, int y, int button = 1);
    // `key` is a keysym name: "Return", "Escape", "Tab", "space", "a".
    void KeyDown(const std::string& key);
    void KeyUp(const std::string& key);
    void Key(const std::string& key, unsigned modifiers = kNone);

    // Asks the window manager to close the window (_NET_CLOSE_WINDOW), or sends WM_DELETE_WINDOW
    // itself when there is none: what a close box does.
    void RequestClose(WindowId window);
    // Asks the window manager to minimise the window (WM_CHANGE_STATE), as its title bar does.
    void RequestMinimise(WindowId window);
    // Tells the window's program it got the keyboard, as the server does when the window
    // manager gives it: a window manager's focus change that reaches the program late.
    void SendFocusIn(WindowId window);
    // Asks the window manager to move/resize the frame so the client gets this rectangle.
    void RequestGeometry(WindowId window, const Rect& client);

    // 0xRRGGBB of the screen at (x, y) in root coordinates.
    std::uint32_t Pixel(int x, int y);
    // The screen's pixels in `area`, row by row, 0xRRGGBB.
    std::vector<std::uint32_t> Capture(const Rect& area);
    // Writes the area as a binary PPM (to look at a failure).
    void SavePpm(const Rect& area, const std::string& path);

    void Sync();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A client message about `window` to the window manager (through the root window), as ICCCM and
// EWMH have them sent; `display` is an Xlib Display*.
void SendToWindowManager(void* display, WindowId window, const char* message,
                         std::initializer_list<long> data);

// Errors on `display` (an Xlib Display*, a watcher's own connection) are expected and ignored
// until ForgetErrorsOn; those on other connections still go to the handler that was there.
void ExpectErrorsOn(void* display);
void ForgetErrorsOn(void* display);

// Polls `condition` until it holds or `timeout` passes; `pump` runs between polls (for a test
// whose program shares its thread), and so does the thread's watcher. True when the condition held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s,
               const std::function<void()>& pump = {});
// Runs `watcher` between the polls of every wait on this thread from now on (empty: none), so
// that what it records while a test waits carries the moment it happened.
void WatchWhileWaiting(std::function<void()> watcher);

} // namespace xharness
