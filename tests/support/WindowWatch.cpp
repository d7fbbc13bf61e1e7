/*
 * Follows top-level windows over an X connection of its own and turns the server's events into
 * times, sizes and a readable journal. Handle takes one event and updates the maps in Impl; Pump
 * calls it until a condition holds or time runs out, and Poll calls it for what has already
 * happened. Nothing runs in the background: events wait in the connection until one of the public
 * calls takes them in, so a time recorded is when the event was read here, not when the server
 * made it.
 */
#include "WindowWatch.h"

#include "x11/XProperty.h"

#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

struct WindowWatch::Impl {
    Display* d = nullptr;
    Window root = 0;
    // Windows now mapped, with the time each was first seen so. Entries here and in `titles` go
    // when the window is unmapped or destroyed, while `journals` and `sizes` keep theirs.
    std::map<Window, Mapped> mapped;
    std::map<Window, std::string> titles;
    std::map<Window, std::string> journals;
    std::map<Window, std::vector<xharness::Size>> sizes;
    Clock::time_point started = Clock::now();

    // Times count from the making of this watch, so the journals of different windows can be set
    // side by side.
    void Note(Window w, const std::string& what) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        journals[w] += "  " + std::to_string(ms.count()) + " ms  " + what + "\n";
    }

    // Written as X geometry strings are, a negative number bringing its own sign: 200x100 at -5,
    // 10 gives 200x100-5+10.
    static std::string Geometry(int width, int height, int x, int y) {
        std::ostringstream out;
        out << width << "x" << height << (x < 0 ? "" : "+") << x << (y < 0 ? "" : "+") << y;
        return out.str();
    }

    // Returns true as soon as `done` holds and false at the deadline. The queue is emptied before
    // each test, and the test comes before the look at the clock, so even a timeout of zero takes
    // in waiting events and tests once.
    bool Pump(std::chrono::milliseconds timeout, const std::function<bool()>& done) {
        auto deadline = Clock::now() + timeout;
        // A program in this process may have put its own error handler in since.
        xharness::ExpectErrorsOn(d);
        for (;;) {
            while (XPending(d))
                Handle();
            if (done()) return true;
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            // `done` may itself ask the server something, and Xlib then queues events that arrive
            // with the reply, where poll on the socket cannot see them. Waking at least every 100
            // ms bounds that delay.
            poll(&fd, 1, static_cast<int>(std::min<long>(left.count(), 100)));
        }
    }

    // Call it only with an event pending, as XNextEvent blocks otherwise. A child of the root that
    // is followed reports through both the root's selection and its own; the tests against `root`
    // below keep such pairs from being journalled twice.
    void Handle() {
        XEvent e;
        XNextEvent(d, &e);
        // Taken before the requests to the server below, which would make the time later.
        auto now = Clock::now();
        switch (e.type) {
        case CreateNotify:
            if (e.xcreatewindow.parent == root) {
                Window w = e.xcreatewindow.window;
                // Followed wherever a window manager puts it; it may be mapped already.
                XSelectInput(d, w, StructureNotifyMask | PropertyChangeMask);
                const XCreateWindowEvent& c = e.xcreatewindow;
                Note(w, "created " + Geometry(c.width, c.height, c.x, c.y));
                Resized(w, c.width, c.height);
                XWindowAttributes a;
                // If it was put in a frame and mapped before the selection above took hold, no
                // MapNotify for it comes here, so its state is asked for.
                if (XGetWindowAttributes(d, w, &a) && a.map_state != IsUnmapped)
                    mapped.try_emplace(w, Mapped{w, Clock::now()});
            }
            break;
        case MapNotify:
            if (e.xmap.event != root)
                Note(e.xmap.window, "mapped as \"" + Title(e.xmap.window) + "\"");
            // try_emplace keeps the first time when the same mapping is reported twice.
            mapped.try_emplace(e.xmap.window, Mapped{e.xmap.window, now});
            break;
        case UnmapNotify:
            if (e.xunmap.event != root) Note(e.xunmap.window, "unmapped");
            // The title goes too, so a window mapped again has it read afresh.
            Forget(e.xunmap.window);
            break;
        case DestroyNotify:
            Forget(e.xdestroywindow.window);
            // Kept: a failure may be about a window that has gone.
            if (journals.count(e.xdestroywindow.window)) Note(e.xdestroywindow.window, "destroyed");
            break;
        case ReparentNotify:
            if (e.xreparent.event != root)
                Note(e.xreparent.window, "reparented at +" + std::to_string(e.xreparent.x) + "+" +
                                             std::to_string(e.xreparent.y));
            break;
        case ConfigureNotify: {
            const XConfigureEvent& c = e.xconfigure;
            if (c.event == root) break;
            // A real event gives the position within the parent, which may be a frame; a synthetic
            // one from the window manager gives it on the root. The mark tells a reader which
            // numbers can be compared.
            Note(c.window, std::string(c.send_event ? "synthetic " : "") + "configured " +
                               Geometry(c.width, c.height, c.x, c.y));
            Resized(c.window, c.width, c.height);
            break;
        }
        case PropertyNotify: {
            const XPropertyEvent& p = e.xproperty;
            char* name = XGetAtomName(d, p.atom);
            std::string atom = name ? name : "?";
            if (name) XFree(name);
            if (atom == "_NET_FRAME_EXTENTS") {
                // The value is read now, not carried by the event, so two quick changes may both
                // show the later one.
                Note(p.window, "frame extents " + FrameExtents(p.window));
            } else if (atom == "WM_NORMAL_HINTS" || atom == "_NET_WM_STATE") {
                Note(p.window, atom + " changed");
            }
            break;
        }
        default:
            break;
        }
    }

    // Only a change from the last size is added: 100x100, 100x100, 200x100, 100x100 leaves three
    // entries.
    void Resized(Window w, int width, int height) {
        std::vector<xharness::Size>& seen = sizes[w];
        xharness::Size size{width, height};
        if (seen.empty() || seen.back() != size) seen.push_back(size);
    }

    void Forget(Window w) {
        mapped.erase(w);
        titles.erase(w);
    }

    std::string FrameExtents(Window w) {
        std::vector<long> v =
            x11::ReadLongs(d, w, XInternAtom(d, "_NET_FRAME_EXTENTS", False), AnyPropertyType, 4);
        if (v.size() != 4) return "(none)";
        return "left " + std::to_string(v[0]) + " right " + std::to_string(v[1]) + " top " +
               std::to_string(v[2]) + " bottom " + std::to_string(v[3]);
    }

    // Asked of the server once per mapping, then answered from `titles`, since WaitMapped asks for
    // it on every pass.
    std::string Title(Window w) {
        auto it = titles.find(w);
        if (it != titles.end()) return it->second;
        std::string title;
        for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
            title = x11::ReadBytes(d, w, XInternAtom(d, name, False), AnyPropertyType, 1024);
            if (!title.empty()) break;
        }
        titles[w] = title;
        return title;
    }
};

WindowWatch::WindowWatch(const std::string& display) : impl_(std::make_unique<Impl>()) {
    impl_->d = XOpenDisplay(display.c_str());
    if (!impl_->d) throw std::runtime_error("cannot connect to " + display);
    // Windows vanish while we look at them.
    xharness::ExpectErrorsOn(impl_->d);
    impl_->root = DefaultRootWindow(impl_->d);
    XSelectInput(impl_->d, impl_->root, SubstructureNotifyMask);
    // Once this returns the selection is in force, so a window another client creates afterwards
    // is reported.
    XSync(impl_->d, False);
}

WindowWatch::~WindowWatch() {
    // Closing still syncs with the server and can bring in late errors, so they stay expected
    // until it is done.
    XCloseDisplay(impl_->d);
    xharness::ForgetErrorsOn(impl_->d);
}

std::optional<WindowWatch::Mapped> WindowWatch::WaitMapped(const std::string& title,
                                                           Clock::time_point since,
                                                           std::chrono::milliseconds timeout) {
    std::optional<Mapped> found;
    // Where several windows match, the one seen mapped earliest wins. The time is tested first,
    // which spares older windows a title lookup.
    impl_->Pump(timeout, [&] {
        for (auto& [w, m] : impl_->mapped)
            if (m.when >= since && impl_->Title(w) == title && (!found || m.when < found->when))
                found = m;
        return found.has_value();
    });
    return found;
}

// A window this watch has not seen mapped counts as gone, so the answer for it is true at once.
bool WindowWatch::WaitGone(xharness::WindowId window, std::chrono::milliseconds timeout) {
    return impl_->Pump(timeout, [&] { return !impl_->mapped.count(window); });
}

void WindowWatch::Poll() {
    xharness::ExpectErrorsOn(impl_->d);
    // Everything the server has done so far, though not yet delivered here: a test that has just
    // seen a window's new state through another connection must find it in the journal too.
    XSync(impl_->d, False);
    while (XPending(impl_->d))
        impl_->Handle();
}

std::string WindowWatch::Journal(xharness::WindowId window) {
    Poll();
    auto it = impl_->journals.find(window);
    return it == impl_->journals.end() ? "  (nothing seen)\n" : it->second;
}

std::vector<xharness::Size> WindowWatch::Sizes(xharness::WindowId window) {
    Poll();
    auto it = impl_->sizes.find(window);
    return it == impl_->sizes.end() ? std::vector<xharness::Size>{} : it->second;
}

// Headed in order of window id, not of time, as the map is sorted by id.
std::string WindowWatch::Journals() {
    Poll();
    std::ostringstream out;
    for (const auto& [window, journal] : impl_->journals)
        out << "window 0x" << std::hex << window << std::dec << ":\n" << journal;
    return out.str();
}
