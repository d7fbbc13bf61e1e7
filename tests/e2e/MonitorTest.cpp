// The built program on a desktop of two monitors side by side (one 2560 x 1024 screen): the box
// is centred on the monitor that holds most of the active form, and forms keep their places in
// the desktop's coordinates. Under the window manager the suite runs with.
#include "Program.h"
#include "XHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace xharness;

namespace {

struct Point {
    int x, y;
};
constexpr Point kShowForm2{81 + 37, 54 + 12};
constexpr Point kToolButton1{11, 2 + 11};
constexpr Point kRelaytap{113 + 37, 76 + 12};

constexpr Rect kLeft{0, 0, 1280, 1024};
constexpr Rect kRight{1280, 0, 1280, 1024};

class TwoMonitors : public testing::Test {
protected:
    void SetUp() override {
        ServerOptions options;
        options.width = 2560;
        options.height = 1024;
        options.monitors = {kLeft, kRight};
        options.windowManager = true;
        server_ = std::make_unique<XServer>(options);
        x_ = std::make_unique<XClient>(server_->DisplayName());
    }

    void TearDown() override {
        if (HasFailure() && program_) std::cerr << "program's stderr:\n" << program_->Stderr();
        program_.reset();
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

    // The frame once it is `expected` (a window manager that tells the frame late corrects
    // it once), else as it is at the deadline.
    Rect FrameOnce(WindowId window, const Rect& expected) {
        WaitUntil([&] { return x_->OuterFrame(window) == expected; }, 5s);
        return x_->OuterFrame(window);
    }

    static bool CentredOn(const Rect& frame, const Rect& area) {
        return std::abs(2 * frame.x + frame.width - (2 * area.x + area.width)) <= 2 &&
               std::abs(2 * frame.y + frame.height - (2 * area.y + area.height)) <= 2;
    }

    // Opens the box by a click on `window` at `p`; its frame once centred on `monitor`, else
    // as it is at the deadline. Then dismisses it.
    Rect BoxFrame(WindowId window, Point p, const Rect& monitor) {
        ClickIn(window, p);
        std::optional<WindowId> box = x_->WaitForActiveWindow("relaytap");
        if (!box) throw std::runtime_error("no active box");
        WaitUntil([&] { return CentredOn(x_->OuterFrame(*box), monitor); }, 5s);
        Rect frame = x_->OuterFrame(*box);
        x_->Key("Return");
        EXPECT_TRUE(WaitUntil([&] { return x_->FindWindows("relaytap").empty(); }))
            << "the box is still up";
        return frame;
    }

    std::unique_ptr<XServer> server_;
    std::unique_ptr<XClient> x_;
    std::unique_ptr<Program> program_;
};

TEST_F(TwoMonitors, TheBoxIsCentredOnTheMonitorOfTheActiveForm) {
    if (server_->WindowManager() == "i3")
        GTEST_SKIP() << "a tiling window manager places windows itself";
    program_ = std::make_unique<Program>(RELAYTAP_PROGRAM, server_->DisplayName());
    WindowId form1 = Await("Form1");
    // Stored places are the desktop's coordinates, whatever monitor they fall on.
    EXPECT_EQ(FrameOnce(form1, {236, 156, 696, 480}), (Rect{236, 156, 696, 480}));
    ASSERT_TRUE(x_->WaitUntilPainted(form1, {kShowForm2.x - 30, kShowForm2.y - 8, 60, 16}))
        << "Form1 was never painted";

    Rect frame = BoxFrame(form1, kToolButton1, kLeft);
    EXPECT_TRUE(CentredOn(frame, kLeft)) << "Form1 on the left monitor, the box at " << frame;

    // The user moves Form1 so that most of it is on the right monitor.
    Rect client = x_->ClientGeometry(form1);
    Rect moved{1100, 200, client.width, client.height};
    x_->RequestGeometry(form1, moved);
    ASSERT_TRUE(WaitUntil([&] { return x_->ClientGeometry(form1) == moved; }))
        << "the window manager did not move Form1: it is at " << x_->ClientGeometry(form1);
    ASSERT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == form1; }));
    frame = BoxFrame(form1, kToolButton1, kRight);
    EXPECT_TRUE(CentredOn(frame, kRight))
        << "Form1 mostly on the right monitor, the box at " << frame;
    EXPECT_EQ(x_->ClientGeometry(form1), moved) << "Form1 moved with the box";

    // Form2 comes at its own stored place on the left monitor; the box it opens is centred
    // there, where the user works now.
    ClickIn(form1, kShowForm2);
    WindowId form2 = Await("Form2");
    EXPECT_EQ(FrameOnce(form2, {294, 254, 696, 480}), (Rect{294, 254, 696, 480}));
    ASSERT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == form2; }));
    frame = BoxFrame(form2, kRelaytap, kLeft);
    EXPECT_TRUE(CentredOn(frame, kLeft))
        << "Form2 active on the left monitor, the box at " << frame;
}

} // namespace
