// The user's view of an X server: windows found by title, their frames, the active window, input
// synthesised at the server (XTEST), close requests and pixels. It talks to the server only, so it
// serves a program in this process and one in another alike.
#pragma once

#include "Geometry.h"
#include "Wait.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xharness {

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
    // Waits until the screen shows `area` of the window's client area as the window has drawn
    // it. A compositing manager may first show a window shrunk or faded as it appears (mutter
    // for a quarter of a second), and until then takes no click for it outside what it shows.
    bool WaitUntilShownAsDrawn(WindowId window, const Rect& area,
                               std::chrono::milliseconds timeout = 10s);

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
    // Whether one of the window's icons (_NET_WM_ICON) is this one, given as width, height and
    // RGBA bytes. A window manager may give a window with no icon one of its own (openbox does),
    // so only the pixels tell whether the program's own icon is there.
    bool HasIcon(WindowId window, int width, int height, const std::vector<std::uint8_t>& rgba);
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
    // Asks the window manager to maximise the window both ways (_NET_WM_STATE), as its title
    // bar does.
    void RequestMaximise(WindowId window);
    // Tells the window's program it got the keyboard, as the server does when the window
    // manager gives it: a window manager's focus change that reaches the program late.
    void SendFocusIn(WindowId window);
    // Asks the window manager to move/resize the frame so the client gets this rectangle.
    void RequestGeometry(WindowId window, const Rect& client);

    // 0xRRGGBB of the screen at (x, y) in root coordinates.
    std::uint32_t Pixel(int x, int y);
    // The screen's pixels in `area`, row by row, 0xRRGGBB.
    std::vector<std::uint32_t> Capture(const Rect& area);
    // The window's own pixels in `area` of its client area, as it has drawn them, whatever the
    // screen shows of it.
    std::vector<std::uint32_t> CaptureWindow(WindowId window, const Rect& area);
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

} // namespace xharness
