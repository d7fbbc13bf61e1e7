// A screen at 192 dpi (Xft.dpi) and forms laid out at 96: the client area, the font and the
// components double; the form's place does not; the frame around it stays the window manager's.
// Runs in its own process on a large screen (see CMakeLists.txt).
#include "GuiTest.h"
#include "TestForms.h"

#include "toolkit/Dialogs.h"

namespace guitest {
namespace {

class ScalingTest : public GuiTest {};

Rect BoundsOf(const TControl& c) {
    return {c.Left(), c.Top(), c.Width(), c.Height()};
}

TEST_F(ScalingTest, FormDefinedAt96DoublesItsClientAreaAndContents) {
    ASSERT_EQ(CurrentDesktop()->PixelsPerInch(), 192);
    TMainForm* form = nullptr;
    Application->CreateForm(form);
    WindowId window = ShowAndWait(*form);
    xharness::Extents e = X().FrameExtents(window);
    int clientWidth = (696 - e.left - e.right) * 2, clientHeight = (480 - e.top - e.bottom) * 2;

    EXPECT_EQ(X().ClientGeometry(window).width, clientWidth);
    EXPECT_EQ(X().ClientGeometry(window).height, clientHeight);
    EXPECT_EQ(X().OuterFrame(window),
              (Rect{236, 156, clientWidth + e.left + e.right, clientHeight + e.top + e.bottom}));
    EXPECT_EQ(form->Font().Height(), -22);
    EXPECT_EQ(form->PixelsPerInch(), 192);
    EXPECT_EQ(BoundsOf(*form->Button1), (Rect{162, 108, 150, 50}));
    EXPECT_EQ(BoundsOf(*form->ToolBar1), (Rect{0, 0, clientWidth, 58}));
    EXPECT_EQ(BoundsOf(*form->ToolButton1), (Rect{0, 2, 46, 44}));
    EXPECT_EQ(BoundsOf(*form->ToolButton2), (Rect{46, 2, 46, 44}));

    // The button is drawn at its new size: its dark lower-right edge, and the face beyond it.
    Rect c = X().ClientGeometry(window);
    int right = c.x + 162 + 150 - 1, middle = c.y + 108 + 25;
    ASSERT_TRUE(WaitFor([&] { return X().Pixel(c.x + 600, c.y + 600) == 0xC0C0C0; }));
    EXPECT_NE(X().Pixel(right, middle), 0xC0C0C0u);
    EXPECT_EQ(X().Pixel(right + 3, middle), 0xC0C0C0u);
}

TEST_F(ScalingTest, MessageBoxGrowsAndStaysCentred) {
    std::unique_ptr<TForm> box = CreateMessageDialog("form1");
    ASSERT_TRUE(box);
    TControl* ok = box->Controls().back();
    EXPECT_EQ(ok->Width(), 150);
    EXPECT_EQ(ok->Height(), 50);
    EXPECT_EQ(box->Font().Height(), -22);

    Rect outer;
    Driver user([&](xharness::XClient& x) {
        auto window = x.WaitForActiveWindow("Relaytap");
        if (!window) throw std::runtime_error("no active box");
        outer = x.OuterFrame(*window);
        x.Key("Escape");
    });
    box->ShowModal();
    user.Join();
    EXPECT_EQ(outer.x, (X().ScreenWidth() - outer.width) / 2);
    EXPECT_EQ(outer.y, (X().ScreenHeight() - outer.height) / 2);
    EXPECT_EQ(outer.width, box->Width());
}

} // namespace
} // namespace guitest
