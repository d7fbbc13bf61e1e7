// The built program as a user meets it: a separate process on a private X server with a window
// manager (openbox, or RELAYTAP_TEST_WM's), driven only through the server (clicks, keys, close
// requests) and watched only through it. The fixture the end-to-end suites share.
#pragma once

#include "DesktopView.h"
#include "FormLayout.h"
#include "Program.h"
#include "Scenario.h"
#include "WindowWatch.h"
#include "XHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

using formlayout::Form1Layout;
using formlayout::Form2Layout;
using formlayout::Point;
using namespace xharness;

// The program built with these tests, or another copy of it named by RELAYTAP_PROGRAM (the one an
// installed package put in /usr/bin).
inline std::string ProgramPath() {
    const char* path = std::getenv("RELAYTAP_PROGRAM");
    return path && *path ? path : RELAYTAP_PROGRAM;
}

class ProgramOnDesktop : public testing::Test {
protected:
    // The desktop a suite wants: by default one screen with the suite's window manager.
    virtual ServerOptions Desktop() const {
        ServerOptions options;
        options.windowManager = true;
        return options;
    }

    ~ProgramOnDesktop() override { WatchWhileWaiting({}); }

    void SetUp() override {
        server_ = std::make_unique<XServer>(Desktop());
        x_ = std::make_unique<XClient>(server_->DisplayName());
        watch_ = std::make_unique<WindowWatch>(server_->DisplayName());
        WatchWhileWaiting([this] { watch_->Poll(); });
    }

    void TearDown() override {
        if (HasFailure()) {
            std::cerr << "what the server said of each window:\n" << watch_->Journals();
            if (server_->HasWindowManager())
                std::cerr << "the end of " << server_->WindowManager() << "'s log:\n"
                          << server_->WindowManagerLog();
            if (program_) {
                std::cerr << "program's stderr:\n" << program_->Stderr();
                TellWhetherItAnswers();
            }
        }
        WatchWhileWaiting({});
        program_.reset();
    }

    void StartProgram(const std::string& path = ProgramPath()) {
        program_ = std::make_unique<Program>(path, server_->DisplayName());
    }

    // Form1 once it is ready for a click: where it stays, with its button painted. Mapped is not
    // enough: a window manager that tells the frame late sees the window corrected once, and on
    // a machine whose font cache is cold the first paint waits for fontconfig to build it.
    WindowId AwaitForm1() {
        WindowId form1 = Await("Form1");
        if (!Tiling() && FrameOnce(form1, Form1Layout().Frame()) != Form1Layout().Frame())
            throw std::runtime_error("Form1 never settled at its place");
        Point button = Form1Layout().CentreOf("showform2");
        if (!x_->WaitUntilPainted(form1, {button.x - 30, button.y - 8, 60, 16}))
            throw std::runtime_error("Form1 was never painted");
        // Painted is not shown: a compositing manager may still be showing it appear, and takes
        // a click by what it shows (mutter: shrunk and faded for a quarter of a second; a click
        // on Form1 outside that is on no window to it: a tool button so clicked opened no box).
        Rect client = x_->ClientGeometry(form1);
        if (!x_->WaitUntilShownAsDrawn(form1, {0, 0, client.width, client.height}))
            throw std::runtime_error("the screen never showed Form1 as it is drawn");
        return form1;
    }

    WindowId Await(const std::string& title) {
        std::optional<WindowId> w = x_->WaitForWindow(title);
        if (!w) throw std::runtime_error("no window \"" + title + "\" appeared");
        return *w;
    }

    void ClickIn(WindowId window, Point p) {
        Rect client = x_->ClientGeometry(window);
        x_->Click(client.x + p.x, client.y + p.y);
    }

    // The window's outer frame once it has settled at `expected`: the window manager has told
    // the frame (one that tells none leaves the window as the frame), and the frame is there.
    // Else the frame as it is at the deadline, and what the server said of the window on stderr.
    Rect FrameOnce(WindowId window, const Rect& expected) {
        return Settled(
            window, [&](const Rect& frame) { return frame == expected; }, ToString(expected));
    }

    // Whether the frame's centre is that of `area`, give or take the pixel an odd size leaves.
    static bool CentredOn(const Rect& frame, const Rect& area) {
        return std::abs(2 * frame.x + frame.width - (2 * area.x + area.width)) <= 2 &&
               std::abs(2 * frame.y + frame.height - (2 * area.y + area.height)) <= 2;
    }

    // The frame once it has settled centred on `area`, else as it is at the deadline.
    Rect FrameOnceCentred(WindowId window, const Rect& area) {
        return Settled(
            window, [&](const Rect& frame) { return CentredOn(frame, area); },
            "centred on " + ToString(area));
    }

    Rect Settled(WindowId window, const std::function<bool(const Rect&)>& placed,
                 const std::string& where) {
        bool settled = x_->WaitUntilSettled(window, placed);
        Rect frame = x_->OuterFrame(window);
        if (!settled)
            std::cerr << "window " << window << " ended at " << frame << ", not " << where
                      << "; what the server said of it:\n"
                      << watch_->Journal(window);
        return frame;
    }

    // Whether the running program still handles its events (it answers a ping to Form1); if
    // not, where it is stuck, when gdb is there to say.
    void TellWhetherItAnswers() {
        std::optional<WindowId> form1 = x_->FindWindow("Form1");
        if (!program_->Running() || !form1) return;
        DesktopView view(server_->DisplayName());
        if (view.Ping(*form1, std::chrono::seconds(5))) {
            std::cerr << "the program answers pings\n";
            return;
        }
        std::cerr << "the program does not answer pings: stuck\n";
        std::string pid = std::to_string(program_->Pid());
        if (std::system("command -v gdb >/dev/null") != 0) return;
        std::string backtrace =
            "timeout 30 gdb -p " + pid + " -batch -nx -ex 'thread apply all bt' 2>/dev/null >&2";
        if (std::system(backtrace.c_str()) != 0) std::cerr << "gdb could not say\n";
    }

    // What an active window shows once it has taken the focus and painted for it: the program
    // has answered two pings sent after the keyboard reached the window (the second after it
    // went back to its loop, where it paints), and the picture is the same twice, a tenth of a
    // second apart.
    std::vector<std::uint32_t> SettledLook(WindowId window) {
        EXPECT_TRUE(WaitUntil([&] {
            return x_->ActiveWindow() == window && x_->KeyboardFocus() == window;
        })) << scenario::NotActive(*x_, window);
        DesktopView view(server_->DisplayName());
        EXPECT_TRUE(view.Ping(window) && view.Ping(window)) << "the program did not answer";
        std::vector<std::uint32_t> look = x_->Capture(x_->ClientGeometry(window));
        WaitUntil([&] {
            std::this_thread::sleep_for(100ms);
            std::vector<std::uint32_t> before =
                std::exchange(look, x_->Capture(x_->ClientGeometry(window)));
            return before == look;
        });
        return look;
    }

    // Where two pictures of a window `width` pixels wide differ, to say in a failure.
    static std::string Differences(const std::vector<std::uint32_t>& a,
                                   const std::vector<std::uint32_t>& b, int width) {
        if (a.size() != b.size() || width <= 0)
            return std::to_string(a.size()) + " pixels against " + std::to_string(b.size());
        int count = 0, left = width, top = INT_MAX, right = -1, bottom = -1;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] == b[i]) continue;
            int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
            ++count;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
        return std::to_string(count) + " pixels within " +
               ToString(Rect{left, top, right - left + 1, bottom - top + 1});
    }

    // A tiling window manager lays windows out itself: their places are its own.
    bool Tiling() const { return server_->WindowManager() == "i3"; }

    std::unique_ptr<XServer> server_;
    std::unique_ptr<XClient> x_;
    std::unique_ptr<WindowWatch> watch_;
    std::unique_ptr<Program> program_;
};

} // namespace e2e
