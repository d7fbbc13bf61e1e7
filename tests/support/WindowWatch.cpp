#include "WindowWatch.h"

#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

namespace {
// Windows vanish while we look at them. In the test programs that watch, every X connection is
// this one or the harness's, which expects the same, so no error is worth ending the process.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }
} // namespace

struct WindowWatch::Impl {
    Display* d = nullptr;
    Window root = 0;
    std::map<Window, Mapped> mapped;
    std::map<Window, std::string> titles;

    bool Pump(std::chrono::milliseconds timeout, const std::function<bool()>& done) {
        auto deadline = Clock::now() + timeout;
        for (;;) {
            while (XPending(d)) Handle();
            if (done()) return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(std::min<long>(left.count(), 100)));
        }
    }

    void Handle() {
        XEvent e;
        XNextEvent(d, &e);
        auto now = Clock::now();
        switch (e.type) {
        case CreateNotify:
            if (e.xcreatewindow.parent == root) {
                Window w = e.xcreatewindow.window;
                // Followed wherever a window manager puts it; it may be mapped already.
                XSelectInput(d, w, StructureNotifyMask);
                XWindowAttributes a;
                if (XGetWindowAttributes(d, w, &a) && a.map_state != IsUnmapped)
                    mapped.try_emplace(w, Mapped{w, Clock::now()});
            }
            break;
        case MapNotify: mapped.try_emplace(e.xmap.window, Mapped{e.xmap.window, now}); break;
        case UnmapNotify: Forget(e.xunmap.window); break;
        case DestroyNotify: Forget(e.xdestroywindow.window); break;
        default: break;
        }
    }

    void Forget(Window w) {
        mapped.erase(w);
        titles.erase(w);
    }

    std::string Title(Window w) {
        auto it = titles.find(w);
        if (it != titles.end()) return it->second;
        std::string title;
        for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 256, False,
                                   AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
                data && format == 8)
                title.assign(reinterpret_cast<char*>(data), count);
            if (data) XFree(data);
            if (!title.empty()) break;
        }
        titles[w] = title;
        return title;
    }
};

WindowWatch::WindowWatch(const std::string& display) : impl_(std::make_unique<Impl>()) {
    XSetErrorHandler(&IgnoreXError);
    impl_->d = XOpenDisplay(display.c_str());
    if (!impl_->d) throw std::runtime_error("cannot connect to " + display);
    impl_->root = DefaultRootWindow(impl_->d);
    XSelectInput(impl_->d, impl_->root, SubstructureNotifyMask);
    XSync(impl_->d, False);
}

WindowWatch::~WindowWatch() { XCloseDisplay(impl_->d); }

std::optional<WindowWatch::Mapped> WindowWatch::WaitMapped(const std::string& title,
                                                           Clock::time_point since,
                                                           std::chrono::milliseconds timeout) {
    std::optional<Mapped> found;
    impl_->Pump(timeout, [&] {
        for (auto& [w, m] : impl_->mapped)
            if (m.when >= since && impl_->Title(w) == title && (!found || m.when < found->when))
                found = m;
        return found.has_value();
    });
    return found;
}

bool WindowWatch::WaitGone(xharness::WindowId window, std::chrono::milliseconds timeout) {
    return impl_->Pump(timeout, [&] { return !impl_->mapped.count(window); });
}
