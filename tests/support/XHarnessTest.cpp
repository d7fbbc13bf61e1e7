// What the tests lean on the harness for, where a window manager could spoil it.
#include "XHarness.h"

#include <gtest/gtest.h>

// After gtest, whose names Xlib's macros (None, Bool) would take.
#include "SettingsManager.h"
#include "WindowManagerProcess.h"
#include "WindowManagers.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <atomic>
#include <sstream>
#include <stdexcept>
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

// Whether some client redirects the root window's children, as a running window manager does.
bool RootRedirected(Display* d) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, DefaultRootWindow(d), &a) &&
           (a.all_event_masks & SubstructureRedirectMask);
}

std::vector<std::string> TableNames() {
    std::vector<std::string> names;
    for (const WindowManagerRow& row : WindowManagerTable())
        names.emplace_back(row.name);
    return names;
}

class EachWindowManager : public testing::TestWithParam<std::string> {};

// Once started, a row's window manager takes the next window at once (some drop what they are
// asked while they start), and stopping it leaves the server with none.
TEST_P(EachWindowManager, ManagesWindowsOnceStartedAndGoesWhenStopped) {
    XServer server;
    Display* d = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(d, nullptr);
    {
        WindowManagerProcess wm(GetParam(), server.DisplayName(), d);
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, 0, 0);
        // Placed by us: twm has the user place a window that asks for no position, holding the
        // server until the user clicks.
        XSizeHints hints{};
        hints.flags = USPosition | PPosition;
        XSetWMNormalHints(d, w, &hints);
        XMapWindow(d, w);
        XSync(d, False);
        bool framed = WaitUntil(
            [&] {
                Window root, parent, *children = nullptr;
                unsigned count = 0;
                if (!XQueryTree(d, w, &root, &parent, &children, &count)) return false;
                if (children) XFree(children);
                return parent != root;
            },
            10s);
        EXPECT_TRUE(framed) << GetParam() << " never took a window mapped once it had started:\n"
                            << wm.Log(20);
    }
    EXPECT_TRUE(WaitUntil([&] { return !RootRedirected(d); }, 2s))
        << GetParam() << " still redirects the root window once stopped";
    XCloseDisplay(d);
}

INSTANTIATE_TEST_SUITE_P(Table, EachWindowManager, testing::ValuesIn(TableNames()),
                         [](const auto& info) { return info.param; });

TEST(WindowManagerTable, AnUnknownNameSaysWhichThereAre) {
    XServer server;
    Display* d = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(d, nullptr);
    try {
        WindowManagerProcess wm("nosuchwm", server.DisplayName(), d);
        ADD_FAILURE() << "started a window manager that is in no row";
    } catch (const std::runtime_error& e) {
        std::string message = e.what();
        EXPECT_NE(message.find("unknown window manager \"nosuchwm\" (known: openbox, "),
                  std::string::npos)
            << message;
    }
    XCloseDisplay(d);
}

// The settings manager the tests start publishes exactly what they give it, each kind of value
// read back as written, and owns the selection until stopped.
TEST(SettingsManagerProcess, PublishesWhatItIsGivenUntilStopped) {
    XServer server;
    const std::string& display = server.DisplayName();
    EXPECT_TRUE(PublishedSettings(display).empty());
    const Settings kinds = {{"Xft/DPI", "147456"},
                            {"Net/ThemeName", "\"Adwaita\""},
                            {"Gtk/Colour", "(1, 2, 3, 65535)"}};
    SettingsManager manager(display, kinds);
    EXPECT_EQ(PublishedSettings(display), kinds);
    manager.Publish({{"Xft/DPI", "-1"}});
    EXPECT_EQ(PublishedSettings(display), (Settings{{"Xft/DPI", "-1"}}));
    try {
        SettingsManager second(display, kinds);
        ADD_FAILURE() << "a second settings manager started beside the first";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("a settings manager already runs"), std::string::npos)
            << e.what();
    }
    manager.Stop();
    EXPECT_TRUE(PublishedSettings(display).empty());
}

// xsettingsd publishes before it can take the reload signal, and looks for the signal before it
// waits for the server: a reload asked for at once must neither end it nor wait for an event.
TEST(SettingsManagerProcess, ReloadsWhenToldTheMomentItHasStarted) {
    XServer server;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        SettingsManager manager(server.DisplayName(), {{"Xft/DPI", "147456"}});
        ASSERT_NO_THROW(manager.Publish({{"Xft/DPI", std::to_string(98304 + round)}}));
    }
}

} // namespace
