// The built program under a Wayland compositor, through XWayland: weston's own X window manager
// answers no frame request, and its X server takes no synthesised input, so what is checked here
// needs none: the program starts, shows Form1 painted, and ends when Form1 is closed.
#include "DesktopView.h"
#include "Program.h"
#include "XHarness.h"

#include <gtest/gtest.h>

using namespace xharness;

namespace {

TEST(Weston, Form1IsShownWithoutWaitingAndClosingItEndsTheProgram) {
    std::unique_ptr<WestonServer> weston;
    try {
        weston = std::make_unique<WestonServer>();
    } catch (const std::exception& e) {
        FAIL() << "weston cannot run here: " << e.what();
    }
    DesktopView view(weston->DisplayName()); // the first client starts XWayland
    Program program(RELAYTAP_PROGRAM, weston->DisplayName());
    // A program that waits for the window manager's word on its frame (which never comes here)
    // shows nothing for seconds; one that does not is up in a fraction of that.
    std::optional<WindowId> form1;
    bool painted = WaitUntil([&] { return (form1 = view.Find("Form1")) && view.Painted(*form1); },
                             std::chrono::seconds(4));
    ASSERT_TRUE(painted) << (form1 ? "Form1 is not painted" : "Form1 is not shown")
                         << " 4 s after the start: the program waits for something\n"
                         << "program's stderr:\n"
                         << program.Stderr();
    view.SendDelete(*form1);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(10)), 0) << program.Stderr();
    EXPECT_EQ(program.Stderr(), "");
}

} // namespace
