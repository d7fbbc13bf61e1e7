/*
 * Looks at a desktop through an X connection of its own: it reads windows' properties, state and
 * pixels, and sends them the messages a window manager or pager would. Reads ask the server
 * directly and report a vanished window as an empty, zero or false result. What arrives as events
 * on the root window is gathered by Drain, which sorts the queue into counters and startup
 * messages. Nothing runs in the background, so Ping, ActiveWindowChanges and StartupMessages call
 * Drain before they look at that state. ParseStartupMessage stands apart and works on text alone.
 */
#include "DesktopView.h"

#include "x11/XProperty.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <stdexcept>

namespace {

Display* D(void* display) {
    return static_cast<Display*>(display);
}

} // namespace

DesktopView::DesktopView(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) throw std::runtime_error("cannot connect to " + display);
    display_ = d;
    // Windows go while we look at them; none of our reads is worth ending the test for.
    xharness::ExpectErrorsOn(d);
    root_ = DefaultRootWindow(d);
    // Startup-notification messages are sent to the root with the first mask, answers to pings
    // with the second.
    XSelectInput(d, root_, PropertyChangeMask | SubstructureNotifyMask);
    // The server has taken the event selection by the time the constructor returns, so changes
    // made from then on are reported.
    XSync(d, False);
}

DesktopView::~DesktopView() {
    // Closing syncs with the server and can still bring in errors, so the display's error entry
    // goes after it.
    XCloseDisplay(D(display_));
    xharness::ForgetErrorsOn(display_);
}

std::pair<std::string, std::string> DesktopView::Class(xharness::WindowId window) {
    XClassHint hint{};
    std::pair<std::string, std::string> result;
    if (XGetClassHint(D(display_), window, &hint)) {
        if (hint.res_name) result.first = hint.res_name;
        if (hint.res_class) result.second = hint.res_class;
    }
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return result;
}

xharness::WindowId DesktopView::Group(xharness::WindowId window) {
    XWMHints* hints = XGetWMHints(D(display_), window);
    xharness::WindowId group = 0;
    // The group field means something only when its flag is set; otherwise the result stays 0, for
    // no group.
    if (hints && (hints->flags & WindowGroupHint)) group = hints->window_group;
    if (hints) XFree(hints);
    return group;
}

xharness::WindowId DesktopView::ClientLeader(xharness::WindowId window) {
    Display* d = D(display_);
    return x11::ReadWindow(d, window, XInternAtom(d, "WM_CLIENT_LEADER", False)).value_or(0);
}

std::string DesktopView::StartupId(xharness::WindowId window) {
    Display* d = D(display_);
    return x11::ReadBytes(d, window, XInternAtom(d, "_NET_STARTUP_ID", False), AnyPropertyType,
                          4096);
}

bool DesktopView::Exists(xharness::WindowId window) {
    XWindowAttributes a;
    return XGetWindowAttributes(D(display_), window, &a) != 0;
}

bool DesktopView::Mapped(xharness::WindowId window) {
    XWindowAttributes a;
    // A mapped window under an unmapped ancestor counts here, whereas Painted insists on a
    // viewable one.
    return XGetWindowAttributes(D(display_), window, &a) && a.map_state != IsUnmapped;
}

std::string DesktopView::Title(xharness::WindowId window) {
    Display* d = D(display_);
    std::string title;
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
        title = x11::ReadBytes(d, window, XInternAtom(d, name, False), AnyPropertyType, 1024);
        // An absent or empty _NET_WM_NAME falls through to WM_NAME.
        if (!title.empty()) break;
    }
    return title;
}

// Gives a window only if exactly one mapped window has the title; none or several give nullopt.
// The walk goes down from the root and does not look inside a window whose title matches.
std::optional<xharness::WindowId> DesktopView::Find(const std::string& title) {
    std::vector<Window> found;
    // Top-level windows of programs sit at most a few frames deep.
    auto look = [&](auto& self, Window w, int depth) -> void {
        Window rootReturn, parent, *children = nullptr;
        unsigned count = 0;
        // A window that went away since it was listed fails here, and the walk goes on with its
        // siblings.
        if (!XQueryTree(D(display_), w, &rootReturn, &parent, &children, &count)) return;
        for (unsigned i = 0; i < count; ++i) {
            bool match = Title(children[i]) == title;
            if (match && Mapped(children[i]))
                found.push_back(children[i]);
            else if (!match && depth < 4)
                self(self, children[i], depth + 1);
        }
        if (children) XFree(children);
    };
    look(look, root_, 0);
    if (found.size() != 1) return std::nullopt;
    return found.front();
}

// Takes three different colours as the sign of painting, so a window showing just its background,
// or that and one other colour, is not painted yet. It samples every second pixel of every second
// row and stops at the third colour.
bool DesktopView::Painted(xharness::WindowId window) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(D(display_), window, &a) || a.map_state != IsViewable) return false;
    XImage* image = XGetImage(D(display_), window, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) return false;
    std::vector<unsigned long> colours;
    for (int y = 0; y < a.height && colours.size() < 3; y += 2)
        for (int x = 0; x < a.width && colours.size() < 3; x += 2) {
            unsigned long p = XGetPixel(image, x, y);
            if (std::find(colours.begin(), colours.end(), p) == colours.end()) colours.push_back(p);
        }
    XDestroyImage(image);
    return colours.size() >= 3;
}

void DesktopView::SendDelete(xharness::WindowId window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(D(display_), "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(D(display_), "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers to the client that created the window, whatever
    // events it has selected.
    XSendEvent(D(display_), window, False, NoEventMask, &e);
    XSync(D(display_), False);
}

void DesktopView::RequestActivation(xharness::WindowId window) {
    // Source 2: a pager or task bar, on the user's behalf.
    xharness::SendToWindowManager(display_, window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
}

// Empties the event queue without waiting for more. Startup messages come in pieces, so unfinished
// text is kept in partial_ between calls, under the window named in the event, and pieces of
// interleaved messages do not mix.
void DesktopView::Drain() {
    Display* d = D(display_);
    XSync(d, False); // whatever the server sent before now is in the queue
    Atom begin = XInternAtom(d, "_NET_STARTUP_INFO_BEGIN", False);
    Atom more = XInternAtom(d, "_NET_STARTUP_INFO", False);
    Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == PropertyNotify && e.xproperty.atom == active) ++activeWindowChanges_;
        if (e.type == ClientMessage && e.xclient.message_type == protocols &&
            static_cast<Atom>(e.xclient.data.l[0]) == ping)
            pingsAnswered_ = std::max(pingsAnswered_, e.xclient.data.l[1]);
        if (e.type != ClientMessage || e.xclient.format != 8) continue;
        if (e.xclient.message_type != begin && e.xclient.message_type != more) continue;
        std::string& text = partial_[e.xclient.window];
        if (e.xclient.message_type == begin) text.clear();
        // Each piece holds up to 20 bytes; a zero byte ends the message.
        for (int i = 0; i < 20; ++i) {
            char c = e.xclient.data.b[i];
            if (c == '\0') {
                // The text is copied out before the erase, which leaves the reference dangling;
                // the break then keeps it from being used again. A 45-byte message takes three
                // pieces, of 20, 20 and 5 bytes plus the zero, while one of 20 bytes needs a
                // second piece for its zero.
                complete_.push_back(text);
                partial_.erase(e.xclient.window);
                break;
            }
            text += c;
        }
    }
}

// Numbers each ping and waits until that number or a higher one has come back. If ping 2 timed out
// and its answer arrives while ping 3 is awaited, pingsAnswered_ becomes 2 and the wait goes on.
bool DesktopView::Ping(xharness::WindowId window, std::chrono::milliseconds timeout) {
    Display* d = D(display_);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "_NET_WM_PING", False));
    e.xclient.data.l[1] = ++pings_; // stands for the timestamp the answer carries back
    e.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(d, window, False, NoEventMask, &e);
    XSync(d, False);
    return xharness::WaitUntil(
        [&] {
            Drain();
            return pingsAnswered_ >= pings_;
        },
        timeout);
}

int DesktopView::ActiveWindowChanges() {
    Drain();
    return activeWindowChanges_;
}

std::vector<std::string> DesktopView::StartupMessages() {
    Drain();
    // Completed messages accumulate and are not cleared here, so a later call returns the earlier
    // ones again.
    return complete_;
}

std::optional<StartupMessage> ParseStartupMessage(const std::string& text) {
    std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    StartupMessage message{text.substr(0, colon), {}};
    std::size_t at = colon + 1;
    for (;;) {
        while (at < text.size() && text[at] == ' ')
            ++at;
        if (at == text.size()) return message;
        std::size_t equals = text.find('=', at);
        if (equals == std::string::npos) return std::nullopt;
        std::string key = text.substr(at, equals - at);
        at = equals + 1;
        std::string value;
        bool quoted = at < text.size() && text[at] == '"';
        if (quoted) ++at;
        for (;;) {
            if (at == text.size()) {
                if (quoted) return std::nullopt; // unterminated
                break;
            }
            char c = text[at++];
            // Tested before the quote and the space, so an escaped one joins the value instead of
            // ending it.
            if (c == '\\') {
                if (at == text.size()) return std::nullopt;
                value += text[at++];
            } else if (quoted ? c == '"' : c == ' ') {
                break;
            } else {
                value += c;
            }
        }
        // A repeated key keeps its last value.
        message.keys[key] = value;
    }
}
