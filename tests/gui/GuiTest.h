// In-process GUI tests: the components run on this thread against a private X server; what the
// user would see and do goes through the harness (XTEST input, window lookup by title).
#pragma once

#include "WindowWatch.h"
#include "XHarness.h"
#include "toolkit/Application.h"
#include "toolkit/Form.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace guitest {

using namespace std::chrono_literals;
using xharness::Rect;
using xharness::WindowId;

// The application's title in every GUI test, and so the message box's caption.
inline constexpr const char* kTitle = "Relaytap";

// The private server of this test process, set up by the test environment before any test.
xharness::XServer& Server();
xharness::XClient& X();

// Dispatches our events while it waits: the program under test shares this thread.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);
// Dispatches events until the window of that title is viewable.
WindowId WaitForWindow(const std::string& title);
// Dispatches events until no viewable window has that title.
bool WaitForNoWindow(const std::string& title);
// Dispatches events until the window manager says `window` is active.
bool WaitForActive(WindowId window);

// Runs `script` on its own thread with its own X connection: the test's hands while this thread
// is busy in a modal loop. Join() waits for it (generously), dispatching our events meanwhile, and
// reports what it threw.
class Driver {
public:
    explicit Driver(std::function<void(xharness::XClient&)> script);
    ~Driver();
    void Join();

private:
    // Made before the thread that writes them.
    std::atomic<bool> done_ = false;
    std::string failure_;
    // Connected here, before the thread starts: the desktop may hold the server grabbed while it
    // maps a window, and a connection opened meanwhile from another thread of this process would
    // wait for the server while holding Xlib's global lock, which the grabbing thread needs.
    std::unique_ptr<xharness::XClient> x_;
    std::thread thread_;
    bool joined_ = false;
};

// Each test starts with a fresh application (its Run and Terminate leave traces) and frees
// whatever forms it made.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A form owned by the application, laid out like the program's: its outer frame at
    // (left, top), width x height, captioned `caption`.
    TForm* NewForm(const std::string& caption, int left, int top, int width, int height);
    // Shows the form and waits until it is on the screen and active.
    WindowId ShowAndWait(TForm& form);
};

// What the server reported of the window's place so far, one event a line (WindowWatch).
std::string Journal(WindowId window);

// Where the form's window is, where the form thinks it is, and what the server said of it on the
// way: for the message of a test that found it elsewhere.
std::string WhereItIs(const TForm& form, WindowId window);

// Point in the middle of a control, in screen coordinates, given its form's window.
struct Point {
    int x, y;
};
Point CentreOf(const TControl& control, WindowId formWindow);

} // namespace guitest
