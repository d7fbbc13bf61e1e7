// What the tests lean on the harness for, where a window manager could spoil it.
#include "XHarness.h"

#include <gtest/gtest.h>

// After gtest, whose names Xlib's macros (None, Bool) would take.
#include <X11/Xlib.h>

#include <poll.h>

#include <atomic>
#include <sstream>
#include <thread>

namespace {

using namespace xharness;

// A window manager that focuses on click as many do: it takes every press on the window
// synchronously and lets it through only once done with it, here 200 ms later, as a busy one.
class SlowClickToFocus {
public:
    SlowClickToFocus(const std::string& display, Window window)
        : d_(XOpenDisplay(display.c_str())) {
        XGrabButton(d_, Button1, AnyModifier, window, False, ButtonPressMask, GrabModeSync,
                    GrabModeAsync, None, None);
        XSync(d_, False);
        thread_ = std::thread([this] { Run(); });
    }
    ~SlowClickToFocus() {
        stop_ = true;
        thread_.join();
        XCloseDisplay(d_);
    }

private:
    void Run() {
        while (!stop_) {
            pollfd fd{ConnectionNumber(d_), POLLIN, 0};
            poll(&fd, 1, 20);
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type != ButtonPress) continue;
                std::this_thread::sleep_for(200ms);
                XAllowEvents(d_, ReplayPointer, CurrentTime);
                XFlush(d_);
            }
        }
    }

    Display* d_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// The input a window got, one event a line: "press 50,50", "key".
std::string InputOf(Display* d, int events) {
    std::ostringstream out;
    WaitUntil([&] {
        while (XPending(d) && events > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == KeyPress) out << "key\n";
            if (e.type != ButtonPress && e.type != ButtonRelease) continue;
            out << (e.type == ButtonPress ? "press " : "release ") << e.xbutton.x << ","
                << e.xbutton.y << "\n";
            --events;
        }
        return events == 0;
    });
    return out.str();
}

TEST(XClientInput, AClickIsOverBeforeTheNextInputIsSent) {
    XServer server;
    Display* program = XOpenDisplay(server.DisplayName().c_str());
    Window window = XCreateSimpleWindow(program, DefaultRootWindow(program), 100, 100, 300, 200, 0,
                                        0, 0xffffff);
    XSelectInput(program, window, ButtonPressMask | ButtonReleaseMask | KeyPressMask);
    XMapWindow(program, window);
    XSync(program, False);
    XSetInputFocus(program, window, RevertToParent, CurrentTime);
    XSync(program, False);
    {
        SlowClickToFocus wm(server.DisplayName(), window);
        XClient x(server.DisplayName());
        x.Click(150, 150);
        x.Key("Escape");
        x.Click(300, 250);
        // Had the key overtaken the held click, or the second press reached the window manager
        // before it let the first go, the window would see another order or other places.
        EXPECT_EQ(InputOf(program, 4), "press 50,50\n"
                                       "release 50,50\n"
                                       "key\n"
                                       "press 200,150\n"
                                       "release 200,150\n");
    }
    XCloseDisplay(program);
}

} // namespace
