// The built program on a desktop of two monitors side by side (one 2560 x 1024 screen): the box
// is centred on the monitor that holds most of the active form, and forms keep their places in
// the desktop's coordinates. Under the window manager the suite runs with.
#include "ProgramOnDesktop.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

constexpr Rect kLeft{0, 0, 1280, 1024};
constexpr Rect kRight{1280, 0, 1280, 1024};

class TwoMonitors : public ProgramOnDesktop {
protected:
    ServerOptions Desktop() const override {
        ServerOptions options = ProgramOnDesktop::Desktop();
        options.width = 2560;
        options.height = 1024;
        options.monitors = {kLeft, kRight};
        return options;
    }

    // Opens the box by a click on `window` at `p`; its frame once centred on `monitor`, else
    // as it is at the deadline. Then dismisses it.
    Rect BoxFrame(WindowId window, Point p, const Rect& monitor) {
        ClickIn(window, p);
        std::optional<WindowId> box = x_->WaitForActiveWindow("relaytap");
        if (!box) throw std::runtime_error("no active box");
        Rect frame = FrameOnceCentred(*box, monitor);
        x_->Key("Return");
        EXPECT_TRUE(WaitUntil([&] { return x_->FindWindows("relaytap").empty(); }))
            << "the box is still up";
        return frame;
    }
};

TEST_F(TwoMonitors, TheBoxIsCentredOnTheMonitorOfTheActiveForm) {
    if (server_->WindowManager() == "i3")
        GTEST_SKIP() << "a tiling window manager places windows itself";
    StartProgram();
    WindowId form1 = AwaitForm1();
    // Stored places are the desktop's coordinates, whatever monitor they fall on.
    EXPECT_EQ(x_->OuterFrame(form1), Form1Layout().Frame());

    Rect frame = BoxFrame(form1, Form1Layout().CentreOf("ToolButton1"), kLeft);
    EXPECT_TRUE(CentredOn(frame, kLeft)) << "Form1 on the left monitor, the box at " << frame;

    // The user moves Form1 so that most of it is on the right monitor.
    Rect client = x_->ClientGeometry(form1);
    Rect moved{1100, 200, client.width, client.height};
    x_->RequestGeometry(form1, moved);
    ASSERT_TRUE(WaitUntil([&] { return x_->ClientGeometry(form1) == moved; }))
        << "the window manager did not move Form1: it is at " << x_->ClientGeometry(form1);
    ASSERT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == form1; }));
    frame = BoxFrame(form1, Form1Layout().CentreOf("ToolButton1"), kRight);
    EXPECT_TRUE(CentredOn(frame, kRight))
        << "Form1 mostly on the right monitor, the box at " << frame;
    EXPECT_EQ(x_->ClientGeometry(form1), moved) << "Form1 moved with the box";

    // Form2 comes at its own stored place on the left monitor; the box it opens is centred
    // there, where the user works now.
    ClickIn(form1, Form1Layout().CentreOf("showform2"));
    WindowId form2 = Await("Form2");
    EXPECT_EQ(FrameOnce(form2, Form2Layout().Frame()), Form2Layout().Frame());
    ASSERT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == form2; }));
    frame = BoxFrame(form2, Form2Layout().CentreOf("relaytap"), kLeft);
    EXPECT_TRUE(CentredOn(frame, kLeft))
        << "Form2 active on the left monitor, the box at " << frame;
}

} // namespace
