/*
 * Looks at and drives windows on an X display as a user and a desktop tool would. Queries read the
 * tree, properties and pixels; input goes in through XTEST; requests to the window manager go as
 * client messages to the root. Each call makes its round trip before returning, so calls made in
 * sequence reach the server in that sequence, but what a window manager does in answer comes
 * later, which is what the WaitFor and WaitUntil methods are for. Windows can vanish at any point,
 * and the queries then give empty or zero results.
 */
#include "XClient.h"

#include "EwmhCheck.h"
#include "ExpectedErrors.h"
#include "HarnessError.h"
#include "x11/XProperty.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <fstream>
#include <iostream>

namespace xharness {

struct XClient::Impl {
    Display* d = nullptr;
    Window root = 0;

    Atom AtomOf(const char* name) { return XInternAtom(d, name, False); }

    // Waits until the server is done with the clicks sent so far: nobody holds the pointer. A
    // window manager that takes clicks synchronously (to focus or raise on a click) freezes the
    // pointer until it replays them. Input sent meanwhile queues behind the click, keys overtake
    // it, a release is delivered where the pointer has gone since, and some window managers
    // swallow a press that reaches them before they let the last one go. Probed by grabbing the
    // pointer on the window it is in (so nobody sees it leave) and letting go at once.
    void AwaitPointerFree() {
        bool free = WaitUntil(
            [&] {
                Window deepest = root, child = root, unusedRoot;
                int rx, ry, wx, wy;
                unsigned mask;
                // Walks down from the root: each answer names the child that holds the pointer,
                // which is asked next, until there is no child and `deepest` is the innermost
                // window.
                while (child && XQueryPointer(d, deepest = child, &unusedRoot, &child, &rx, &ry,
                                              &wx, &wy, &mask)) {
                }
                // The grab is refused while another client holds the pointer or has it frozen, so
                // success is the proof looked for.
                if (XGrabPointer(d, deepest, False, 0, GrabModeAsync, GrabModeAsync, None, None,
                                 CurrentTime) != GrabSuccess)
                    return false;
                XUngrabPointer(d, CurrentTime);
                // Sends the ungrab out now; left in the buffer, it would keep the pointer held by
                // us.
                XSync(d, False);
                return true;
            },
            5s);
        // Only reported: the test goes on and fails, if it does, at its own check.
        if (!free) std::cerr << "xharness: the pointer stayed grabbed 5 s after a click\n";
    }

    // Up to 4096 bytes: any title a test looks for.
    std::string StringProperty(Window w, const char* name, Atom type) {
        return x11::ReadBytes(d, w, AtomOf(name), type, 4096);
    }

    std::vector<long> LongsProperty(Window w, const char* name, Atom type, long max = 1 << 16) {
        return x11::ReadLongs(d, w, AtomOf(name), type, max);
    }

    // The names of the atoms a list property holds.
    std::vector<std::string> AtomNames(Window w, const char* property) {
        std::vector<std::string> names;
        for (long atom : LongsProperty(w, property, XA_ATOM)) {
            char* name = XGetAtomName(d, static_cast<Atom>(atom));
            // Null for an atom the server does not know; that one is left out.
            if (name) {
                names.emplace_back(name);
                XFree(name);
            }
        }
        return names;
    }

    std::string Title(Window w) {
        // The UTF-8 name goes first, and the older WM_NAME counts only when that is missing or
        // empty.
        std::string title = StringProperty(w, "_NET_WM_NAME", AtomOf("UTF8_STRING"));
        if (title.empty()) title = StringProperty(w, "WM_NAME", XA_STRING);
        return title;
    }

    // Adds to `found` the windows below `w` with this title. A window whose title matches is not
    // searched further, even when it is left out for being unmapped, so a titled window inside it
    // is not reported as well. The root's children are looked at with depth 0 and the recursion
    // stops at 4, which reaches five levels below the root: enough to pass through nested frames.
    void Collect(Window w, const std::string& title, bool includeUnmapped, int depth,
                 std::vector<WindowId>& found) {
        Window rootReturn, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &rootReturn, &parent, &children, &count)) return;
        for (unsigned i = 0; i < count; ++i) {
            Window c = children[i];
            if (Title(c) == title) {
                XWindowAttributes a;
                if (XGetWindowAttributes(d, c, &a) &&
                    (includeUnmapped || a.map_state == IsViewable))
                    found.push_back(c);
            } else if (depth < 4) {
                Collect(c, title, includeUnmapped, depth + 1, found);
            }
        }
        // Xlib allocates the list, and each level of the recursion frees its own.
        if (children) XFree(children);
    }

    // Takes X keysym names such as Shift_L. The result is a physical key and says nothing of
    // Shift: a character that needs it must have kShift passed to Key along with it.
    KeyCode Code(const std::string& key) {
        KeySym sym = XStringToKeysym(key.c_str());
        if (sym == NoSymbol) Fail("unknown key " + key);
        KeyCode code = XKeysymToKeycode(d, sym);
        if (!code) Fail("no key for " + key);
        return code;
    }
};

XClient::XClient(const std::string& display) : impl_(std::make_unique<Impl>()) {
    impl_->d = XOpenDisplay(display.c_str());
    if (!impl_->d) Fail("cannot connect to " + display);
    impl_->root = DefaultRootWindow(impl_->d);
    // Set before the first window is looked at, since one may vanish between being found and being
    // asked about.
    ExpectErrorsOn(impl_->d);
    int event, error, major, minor;
    if (!XTestQueryExtension(impl_->d, &event, &error, &major, &minor)) Fail("no XTEST");
}

XClient::~XClient() {
    // Expected errors are forgotten only after closing, which may still bring some in.
    XCloseDisplay(impl_->d);
    ForgetErrorsOn(impl_->d);
}

// The event goes to the root with the masks a window manager selects there, while its `window`
// field names the window meant. `data` may hold at most five values, the size of a format 32
// message; those not given stay zero, so {IconicState} leaves the other four at 0.
void SendToWindowManager(void* display, WindowId window, const char* message,
                         std::initializer_list<long> data) {
    auto* d = static_cast<Display*>(display);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, message, False);
    e.xclient.format = 32;
    int i = 0;
    for (long v : data)
        e.xclient.data.l[i++] = v;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    XSync(d, False);
}

std::vector<WindowId> XClient::FindWindows(const std::string& title, bool includeUnmapped) {
    EnsureErrorHandler();
    std::vector<WindowId> found;
    // Other clients are held up from here to the ungrab, so nothing slow belongs in between.
    XGrabServer(impl_->d); // a still picture of the tree
    impl_->Collect(impl_->root, title, includeUnmapped, 0, found);
    XUngrabServer(impl_->d);
    // Pushes the ungrab to the server at once; without it the other clients could stay blocked
    // until our next request.
    XSync(impl_->d, False);
    return found;
}

// Two windows with the same title give nothing, just as none does: a test must not act on the
// wrong one of a pair.
std::optional<WindowId> XClient::FindWindow(const std::string& title) {
    auto found = FindWindows(title);
    if (found.size() != 1) return std::nullopt;
    return found.front();
}

std::optional<WindowId> XClient::WaitForWindow(const std::string& title,
                                               std::chrono::milliseconds timeout,
                                               const std::function<void()>& pump) {
    std::optional<WindowId> window;
    // The probe stores what it finds in `window`, so after a timeout it still holds the empty
    // result of the last try.
    WaitUntil([&] { return (window = FindWindow(title)).has_value(); }, timeout, pump);
    return window;
}

std::optional<WindowId> XClient::WaitForActiveWindow(const std::string& title,
                                                     std::chrono::milliseconds timeout,
                                                     const std::function<void()>& pump) {
    std::optional<WindowId> window;
    bool active = WaitUntil(
        [&] { return (window = FindWindow(title)) && ActiveWindow() == *window; }, timeout, pump);
    // `window` may hold one that was found but never became active, so it is passed on only on
    // success.
    return active ? window : std::nullopt;
}

// Counts as painted once the area shows at least three different colours. A bare background gives
// one, and a flat fill with a plain border two, so neither ends the wait.
bool XClient::WaitUntilPainted(WindowId window, const Rect& area,
                               std::chrono::milliseconds timeout) {
    return WaitUntil(
        [&] {
            // Asked again on each try, as the window may still be moving.
            Rect client = ClientGeometry(window);
            std::vector<std::uint32_t> pixels =
                Capture({client.x + area.x, client.y + area.y, area.width, area.height});
            std::sort(pixels.begin(), pixels.end());
            // unique needs equal values side by side, hence the sort. A failed capture counts 0
            // colours and is tried again.
            return std::unique(pixels.begin(), pixels.end()) - pixels.begin() >= 3;
        },
        timeout);
}

// Compares the window's own image with the same area of the screen, so a window that is covered,
// or not yet put on the screen by a compositor, keeps it waiting.
bool XClient::WaitUntilShownAsDrawn(WindowId window, const Rect& area,
                                    std::chrono::milliseconds timeout) {
    return WaitUntil(
        [&] {
            Rect client = ClientGeometry(window);
            std::vector<std::uint32_t> drawn = CaptureWindow(window, area);
            // Two failed captures would both be empty and so equal; the test for empty keeps them
            // from passing.
            return !drawn.empty() && Capture({client.x + area.x, client.y + area.y, area.width,
                                              area.height}) == drawn;
        },
        timeout);
}

std::string XClient::Title(WindowId window) {
    EnsureErrorHandler();
    return impl_->Title(window);
}

bool XClient::Viewable(WindowId window) {
    EnsureErrorHandler();
    XWindowAttributes a;
    return XGetWindowAttributes(impl_->d, window, &a) && a.map_state == IsViewable;
}

Rect XClient::ClientGeometry(WindowId window) {
    EnsureErrorHandler();
    XWindowAttributes a;
    if (!XGetWindowAttributes(impl_->d, window, &a)) return {};
    int x = 0, y = 0;
    Window child;
    // The attributes give a position within the parent, which is the frame under most window
    // managers. Translating the window's own 0, 0 gives it on the root: a client at 5, 20 in a
    // borderless frame at 100, 50 comes out at 105, 70.
    XTranslateCoordinates(impl_->d, window, impl_->root, 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

// In the property's order: left, right, top, bottom. A window without it gives the same result as
// one whose frame is all zeros; FrameTold tells them apart.
Extents XClient::FrameExtents(WindowId window) {
    EnsureErrorHandler();
    auto v = impl_->LongsProperty(window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (v.size() != 4) return {};
    return {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
            static_cast<int>(v[3])};
}

bool XClient::FrameTold(WindowId window) {
    EnsureErrorHandler();
    return impl_->LongsProperty(window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4).size() == 4;
}

// `placed` is given the outer frame. Under an EWMH window manager it is not asked until the
// extents are known, because before that OuterFrame gives the bare client area and could match too
// early. Other window managers never set them, so there the wait is for the place alone.
bool XClient::WaitUntilSettled(WindowId window, const std::function<bool(const Rect&)>& placed,
                               std::chrono::milliseconds timeout) {
    return WaitUntil(
        [&] {
            bool told = !EwmhWindowManagerRuns(impl_->d) || FrameTold(window);
            return told && placed(OuterFrame(window));
        },
        timeout);
}

// Grows the client area by the extents: 300x200 at 105, 70 with left 5, right 5, top 20, bottom 5
// becomes 310x225 at 100, 50.
Rect XClient::OuterFrame(WindowId window) {
    Rect c = ClientGeometry(window);
    Extents e = FrameExtents(window);
    return {c.x - e.left, c.y - e.top, c.width + e.left + e.right, c.height + e.top + e.bottom};
}

// Gives 0 when no window is active. Without EWMH the keyboard focus stands in for the active
// window, and that may be a window inside the top-level one.
WindowId XClient::ActiveWindow() {
    EnsureErrorHandler();
    if (EwmhWindowManagerRuns(impl_->d))
        return x11::ReadWindow(impl_->d, impl_->root, impl_->AtomOf("_NET_ACTIVE_WINDOW"))
            .value_or(0);
    return KeyboardFocus();
}

WindowId XClient::KeyboardFocus() {
    EnsureErrorHandler();
    Window focus;
    int revert;
    XGetInputFocus(impl_->d, &focus, &revert);
    // PointerRoot means the focus follows the pointer and is no window id; None is 0 already.
    return focus == PointerRoot ? 0 : focus;
}

WindowId XClient::TransientFor(WindowId window) {
    EnsureErrorHandler();
    Window owner = 0;
    if (!XGetTransientForHint(impl_->d, window, &owner)) return 0;
    return owner;
}

// True when one of the window's icons has this size and exactly these pixels. `rgba` holds four
// bytes a pixel, rows from the top, and any other length gives false.
bool XClient::HasIcon(WindowId window, int width, int height,
                      const std::vector<std::uint8_t>& rgba) {
    EnsureErrorHandler();
    std::vector<long> icons = impl_->LongsProperty(window, "_NET_WM_ICON", XA_CARDINAL);
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (rgba.size() != pixels * 4) return false;
    // Each icon: width, height, then one 0xAARRGGBB item per pixel.
    for (std::size_t at = 0; at + 2 <= icons.size();) {
        const auto w = static_cast<std::size_t>(icons[at]),
                   h = static_cast<std::size_t>(icons[at + 1]);
        const std::size_t count = w * h;
        // The loop condition ensures `at` + 2 is within the list, so the subtraction cannot wrap.
        // An icon that claims more pixels than remain ends the search.
        if (count > icons.size() - at - 2) return false;
        bool same = w == static_cast<std::size_t>(width) && h == static_cast<std::size_t>(height);
        // Pixels are compared only when the size matches, which keeps the index into `rgba` in
        // range.
        for (std::size_t i = 0; same && i < count; ++i) {
            const std::uint8_t* p = &rgba[i * 4];
            // Bytes 10 20 30 FF in hex, red first and alpha last, make 0xFF102030.
            const unsigned long argb = static_cast<unsigned long>(p[3]) << 24 |
                                       static_cast<unsigned long>(p[0]) << 16 |
                                       static_cast<unsigned long>(p[1]) << 8 | p[2];
            // Xlib hands out 32-bit items as longs, and where a long has 64 bits an item with its
            // top bit set is sign-extended, so only the low 32 bits are compared.
            same = (static_cast<unsigned long>(icons[at + 2 + i]) & 0xFFFFFFFFul) == argb;
        }
        if (same) return true;
        // On to the next icon: one of 16x16 takes 2 + 256 = 258 items.
        at += 2 + count;
    }
    return false;
}

bool XClient::HasIcon(WindowId window) {
    EnsureErrorHandler();
    return !impl_->LongsProperty(window, "_NET_WM_ICON", XA_CARDINAL).empty();
}

std::vector<std::string> XClient::WindowStates(WindowId window) {
    EnsureErrorHandler();
    return impl_->AtomNames(window, "_NET_WM_STATE");
}

std::vector<std::string> XClient::WindowTypes(WindowId window) {
    EnsureErrorHandler();
    return impl_->AtomNames(window, "_NET_WM_WINDOW_TYPE");
}

std::vector<std::string> XClient::AllowedActions(WindowId window) {
    EnsureErrorHandler();
    return impl_->AtomNames(window, "_NET_WM_ALLOWED_ACTIONS");
}

std::vector<long> XClient::MotifHints(WindowId window) {
    EnsureErrorHandler();
    // This property's type is its own name, not CARDINAL.
    return impl_->LongsProperty(window, "_MOTIF_WM_HINTS", impl_->AtomOf("_MOTIF_WM_HINTS"), 5);
}

std::vector<WindowId> XClient::StackingOrder() {
    EnsureErrorHandler();
    std::vector<WindowId> windows;
    // The window manager keeps this list on the root, from the bottom window to the top one.
    for (long w : impl_->LongsProperty(impl_->root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW))
        windows.push_back(static_cast<WindowId>(w));
    return windows;
}

// A Rect used as a pair of sizes: x and y carry the minimum, width and height the maximum. A
// window that only sets a minimum of 200x100 gives x 200, y 100, and the other two are left at
// their defaults.
Rect XClient::MinMaxSize(WindowId window) {
    EnsureErrorHandler();
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(impl_->d, window, &hints, &supplied)) return {};
    Rect r;
    if (hints.flags & PMinSize) r.x = hints.min_width, r.y = hints.min_height;
    if (hints.flags & PMaxSize) r.width = hints.max_width, r.height = hints.max_height;
    return r;
}

// Taken from what Xlib holds for the connection, without asking the server.
int XClient::ScreenWidth() {
    return DisplayWidth(impl_->d, DefaultScreen(impl_->d));
}
int XClient::ScreenHeight() {
    return DisplayHeight(impl_->d, DefaultScreen(impl_->d));
}

void XClient::MoveTo(int x, int y) {
    // Screen -1 is the one the pointer is on; x and y are root coordinates.
    XTestFakeMotionEvent(impl_->d, -1, x, y, CurrentTime);
    XSync(impl_->d, False);
}

// Does not wait for the pointer to be free: a held button normally keeps it grabbed until the
// release, and the wait would run to its limit. That is also why a drag is built from this, MoveTo
// and ButtonUp.
void XClient::ButtonDown(int button) {
    XTestFakeButtonEvent(impl_->d, static_cast<unsigned>(button), True, CurrentTime);
    XSync(impl_->d, False);
}

void XClient::ButtonUp(int button) {
    XTestFakeButtonEvent(impl_->d, static_cast<unsigned>(button), False, CurrentTime);
    XSync(impl_->d, False);
    // Without this, the next click or key could overtake this one at the window manager.
    impl_->AwaitPointerFree();
}

void XClient::Click(int x, int y, int button) {
    MoveTo(x, y);
    ButtonDown(button);
    ButtonUp(button);
}

void XClient::KeyDown(const std::string& key) {
    XTestFakeKeyEvent(impl_->d, impl_->Code(key), True, CurrentTime);
    XSync(impl_->d, False);
}

void XClient::KeyUp(const std::string& key) {
    XTestFakeKeyEvent(impl_->d, impl_->Code(key), False, CurrentTime);
    XSync(impl_->d, False);
}

// Modifiers must be down before the key and stay so until it is up. Key("a", kShift | kControl)
// sends Shift_L, Control_L and a down, then a, Shift_L and Control_L up.
void XClient::Key(const std::string& key, unsigned modifiers) {
    static const std::pair<Modifier, const char*> modifierKeys[] = {
        {kShift, "Shift_L"}, {kControl, "Control_L"}, {kAlt, "Alt_L"}};
    for (auto [m, name] : modifierKeys)
        if (modifiers & m) KeyDown(name);
    KeyDown(key);
    KeyUp(key);
    for (auto [m, name] : modifierKeys)
        if (modifiers & m) KeyUp(name);
}

void XClient::RequestMinimise(WindowId window) {
    SendToWindowManager(impl_->d, window, "WM_CHANGE_STATE", {IconicState});
}

void XClient::RequestMaximise(WindowId window) {
    EnsureErrorHandler();
    // Action 1 adds the states; source 2, a user's tool.
    SendToWindowManager(impl_->d, window, "_NET_WM_STATE",
                        {1, static_cast<long>(impl_->AtomOf("_NET_WM_STATE_MAXIMIZED_VERT")),
                         static_cast<long>(impl_->AtomOf("_NET_WM_STATE_MAXIMIZED_HORZ")), 2});
}

// An EWMH window manager is asked to close the window, as a taskbar would ask. Otherwise the
// client itself gets the WM_DELETE_WINDOW message that a window manager would send it, and is free
// to refuse or to ask the user first.
void XClient::RequestClose(WindowId window) {
    EnsureErrorHandler();
    if (EwmhWindowManagerRuns(impl_->d)) {
        SendToWindowManager(impl_->d, window, "_NET_CLOSE_WINDOW", {CurrentTime, 2});
        return;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = impl_->AtomOf("WM_PROTOCOLS");
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(impl_->AtomOf("WM_DELETE_WINDOW"));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty mask the event goes to the client that created the window, whatever that
    // client has selected.
    XSendEvent(impl_->d, window, False, NoEventMask, &e);
    XSync(impl_->d, False);
}

// Only tells the client it has the focus. The server's focus does not move, so KeyboardFocus
// answers as before and keys go where they went.
void XClient::SendFocusIn(WindowId window) {
    EnsureErrorHandler();
    XEvent e{};
    e.xfocus.type = FocusIn;
    e.xfocus.window = window;
    e.xfocus.mode = NotifyNormal;
    e.xfocus.detail = NotifyNonlinear;
    XSendEvent(impl_->d, window, False, NoEventMask, &e);
    XSync(impl_->d, False);
}

void XClient::RequestGeometry(WindowId window, const Rect& client) {
    EnsureErrorHandler();
    // StaticGravity: the position is the client's own; x, y, width and height given; from a
    // pager, as a user's own request.
    long flags = StaticGravity | (0xF << 8) | (2 << 12);
    // The flags come to 0x2F0A: 0xA for the gravity, 0xF00 for the four fields given, 0x2000 for
    // the source.
    SendToWindowManager(impl_->d, window, "_NET_MOVERESIZE_WINDOW",
                        {flags, client.x, client.y, client.width, client.height});
}

// A failed capture gives 0, the same as a black pixel.
std::uint32_t XClient::Pixel(int x, int y) {
    auto pixels = Capture({x, y, 1, 1});
    return pixels.empty() ? 0 : pixels.front();
}

// The area must lie wholly on the screen: the server refuses one that reaches past the edge, and
// the result is then empty, not cut to fit.
std::vector<std::uint32_t> XClient::Capture(const Rect& area) {
    return CaptureWindow(impl_->root, area);
}

// A redirected window's image is its own pixmap; any other is read from the screen.
std::vector<std::uint32_t> XClient::CaptureWindow(WindowId window, const Rect& area) {
    EnsureErrorHandler();
    std::vector<std::uint32_t> pixels;
    XImage* image = XGetImage(impl_->d, window, area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    // Null when the window has gone, is not viewable or does not hold the area; callers see an
    // empty list.
    if (!image) return pixels;
    pixels.reserve(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
    // Row by row from the top, so pixel x, y is at y * width + x. The mask drops the bits above
    // the colour, so a window with an alpha channel can be compared with the screen.
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return pixels;
}

void XClient::SavePpm(const Rect& area, const std::string& path) {
    auto pixels = Capture(area);
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << area.width << " " << area.height << "\n255\n";
    for (std::uint32_t p : pixels) {
        // PPM wants red, green, blue, one byte each: 0x102030 is written as 10 20 30.
        char rgb[3] = {char((p >> 16) & 0xFF), char((p >> 8) & 0xFF), char(p & 0xFF)};
        out.write(rgb, 3);
    }
}

// Returns when the server has processed all requests sent on this connection; what other clients
// do in response may still be to come.
void XClient::Sync() {
    XSync(impl_->d, False);
}

} // namespace xharness
